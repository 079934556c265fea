// What the pages of one list must agree on while they are read: paging by
// offset skips or repeats objects when the list changes underneath it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "base/errs.h"

namespace skarnwell {

// Room for a list of `count` objects, as its first page announces it. A count
// beyond any real NetBox is not trusted; the list then grows as it goes.
inline constexpr uint64_t kMaxReserve = 1u << 16;

class ListCheck {
 public:
  // A page's "count" against the first one a page of the list carried (a
  // page without one is not compared); page is 1-based.
  Status count(std::optional<uint64_t> count, size_t page);
  // The ids of a page's records, each of which may come once in the list
  // (a record without id, or a null entry, is not compared).
  template <class T>
  Status ids(const std::vector<std::optional<T>>& records, size_t page) {
    for (const auto& r : records) {
      if (!r) continue;
      if (auto ok = once(r->id(), page); !ok) return ok;
    }
    return {};
  }
  // The count the first page that carried one announced.
  std::optional<uint64_t> announced() const { return first_; }

 private:
  Status once(std::optional<uint64_t> id, size_t page);

  std::optional<uint64_t> first_;
  size_t firstPage_ = 0;
  std::unordered_set<uint64_t> seen_;
};

}  // namespace skarnwell
