// Integer parsing: the digits, the sign and the range, shared by every
// parser of numbers in the program, and the decimal parser of the build
// settings with error texts that name the failing text.
#pragma once

#include <cstdint>
#include <expected>
#include <limits>
#include <string>
#include <string_view>

namespace version {

// Why a number does not parse: it is not written as one, or it does not fit.
enum class IntFault { Syntax, Range };

// The value of digits in base (2 to 36, letters in either case). With
// underscores, a single "_" may stand between two digits. Empty text, a
// character that is no digit of the base or a misplaced "_" is a syntax
// fault, which wins over a value beyond 64 bits (a range fault), so that
// "99999999999999999999x" is not a number rather than too large a one.
std::expected<uint64_t, IntFault> ParseDigits(std::string_view digits, unsigned base = 10,
                                              bool underscores = false);

// Takes one leading "+" or "-" off text; whether it was "-".
bool TakeSign(std::string_view& text);

// The signed value of a sign and a magnitude; a range fault when it does not fit.
std::expected<int64_t, IntFault> SignedValue(bool negative, uint64_t magnitude);

// Parses an optional sign followed by decimal digits, nothing else. Values
// outside [min, INT64_MAX] fail with a range error; anything else malformed
// (blanks included) fails with a syntax error.
std::expected<int64_t, std::string> ParseInt64(std::string_view text,
                                               int64_t min = std::numeric_limits<int64_t>::min());

}  // namespace version
