/*
 * Parses integers in steps that other parsers can reuse: TakeSign strips the sign, ParseDigits
 * builds an unsigned magnitude, and SignedValue fits the two into int64_t. ParseInt64 chains them
 * and turns a fault into an error text.
 */
#include "version/parseint.h"

#include <fmt/format.h>

#include "version/chars.h"
#include "version/quote.h"

namespace version {
namespace {

std::unexpected<std::string> failure(std::string_view text, IntFault why) {
  return std::unexpected(
      fmt::format("cannot parse {} as an integer: {}", Quote(text),
                  why == IntFault::Range ? "value out of range" : "invalid syntax"));
}

}  // namespace

std::expected<uint64_t, IntFault> ParseDigits(std::string_view digits, unsigned base,
                                              bool underscores) {
  if (digits.empty()) return std::unexpected(IntFault::Syntax);
  uint64_t value = 0;
  bool overflow = false;
  bool afterDigit = false;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (underscores && digits[i] == '_') {
      // Refuses "_1", "1__0" and "1_", but accepts "1_000".
      if (!afterDigit || i + 1 == digits.size()) return std::unexpected(IntFault::Syntax);
      afterDigit = false;
      continue;
    }
    const unsigned d = DigitValue(digits[i]);
    // DigitValue gives 36 for a character that is no digit, so this catches it in every base up to
    // 36.
    if (d >= base) return std::unexpected(IntFault::Syntax);
    afterDigit = true;
    // Tests before multiplying, so value cannot wrap. Scanning goes on after an overflow because a
    // later bad character must still win as a syntax fault.
    if (value > (std::numeric_limits<uint64_t>::max() - d) / base) {
      overflow = true;
    } else {
      value = value * base + d;
    }
  }
  if (overflow) return std::unexpected(IntFault::Range);
  return value;
}

// Only one sign goes: "+-5" leaves "-5", which ParseDigits then refuses.
bool TakeSign(std::string_view& text) {
  const bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  return negative;
}

std::expected<int64_t, IntFault> SignedValue(bool negative, uint64_t magnitude) {
  // The negative range is one larger.
  constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (magnitude > (negative ? kMax + 1 : kMax)) return std::unexpected(IntFault::Range);
  // Negating while unsigned lets magnitude 2^63 become INT64_MIN without signed overflow.
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

std::expected<int64_t, std::string> ParseInt64(std::string_view text, int64_t min) {
  std::string_view digits = text;
  const bool negative = TakeSign(digits);
  auto magnitude = ParseDigits(digits);
  // Errors quote the whole text, sign included.
  if (!magnitude) return failure(text, magnitude.error());
  auto value = SignedValue(negative, *magnitude);
  if (!value) return failure(text, value.error());
  if (*value < min) return failure(text, IntFault::Range);
  return *value;
}

}  // namespace version
