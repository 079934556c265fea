#include "pagesize.h"

#include <fmt/format.h>

#include "optvalue.h"

namespace skarnwell {

Result<unsigned> parsePageSize(std::string_view text) {
  unsigned n = 0;
  // Four digits at most is enough for kMaxPageSize and keeps n from overflowing.
  bool ok = !text.empty() && text.size() <= 4 && text[0] != '0';
  for (size_t i = 0; ok && i < text.size(); ++i) {
    ok = text[i] >= '0' && text[i] <= '9';
    n = n * 10 + static_cast<unsigned>(text[i] - '0');
  }
  if (ok && n <= kMaxPageSize) return n;
  return fail(fmt::format("invalid value for {} (expected a whole number from 1 to {}): {}",
                          kPageSizeVar, kMaxPageSize, showValue(text)));
}

}  // namespace skarnwell
