/*
 * Parses the digits first, then accepts the number only without a spare leading zero and within
 * both bounds; all other input shares one error.
 */
#include "base/envnumber.h"

#include <fmt/format.h>

#include "base/quote.h"
#include "version/parseint.h"

namespace skarnwell {

Result<unsigned> parseEnvNumber(std::string_view var, std::string_view text, unsigned min,
                                unsigned max) {
  // A lone "0" is not caught here, while "007" is.
  const bool leadingZero = text.size() > 1 && text.starts_with('0');
  if (auto n = version::ParseDigits(text); n && !leadingZero && *n >= min && *n <= max) {
    return static_cast<unsigned>(*n);
  }
  return fail(fmt::format("invalid value for {} (expected a whole number from {} to {}): {}", var,
                          min, max, quoteText(text)));
}

}  // namespace skarnwell
