#include "pagesize.h"

#include <fmt/format.h>

#include "quote.h"
#include "version/parseint.h"

namespace skarnwell {

Result<unsigned> parsePageSize(std::string_view text) {
  // A leading zero is refused, so "0" too: the digits start at 1.
  if (auto n = version::ParseDigits(text); n && !text.starts_with('0') && *n <= kMaxPageSize) {
    return static_cast<unsigned>(*n);
  }
  return fail(fmt::format("invalid value for {} (expected a whole number from 1 to {}): {}",
                          kPageSizeVar, kMaxPageSize, quoteText(text)));
}

}  // namespace skarnwell
