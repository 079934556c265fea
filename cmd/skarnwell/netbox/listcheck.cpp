/*
 * Turns a list that shifts between page reads into an error: a count unlike the first one seen, or
 * an id met twice.
 */
#include "netbox/listcheck.h"

#include <fmt/format.h>

#include <algorithm>

namespace skarnwell {

Status ListCheck::count(std::optional<uint64_t> count, size_t page) {
  if (!count) return {};
  if (!first_) {
    first_ = count;
    firstPage_ = page;
    seen_.reserve(std::min(*count, kMaxReserve));
    return {};
  }
  if (*count == *first_) return {};
  return fail(fmt::format(
      "NetBox's list changed while it was read: count {} on page {}, {} on page {}; run again",
      *first_, firstPage_, *count, page));
}

Status ListCheck::once(std::optional<uint64_t> id, size_t page) {
  // The insert yields false for an id already held, so a repeat within one page fails too.
  if (!id || seen_.insert(*id).second) return {};
  return fail(
      fmt::format("NetBox's list changed while it was read: id {} came again on page {}; run again",
                  *id, page));
}

}  // namespace skarnwell
