// Decimal integer parsing with error texts that name the failing text.
#pragma once

#include <cstdint>
#include <expected>
#include <limits>
#include <string>
#include <string_view>

namespace version {

// Parses an optional sign followed by decimal digits, nothing else. Values
// outside [min, INT64_MAX] fail with a range error; anything else malformed
// (blanks included) fails with a syntax error.
std::expected<int64_t, std::string> ParseInt64(std::string_view text,
                                               int64_t min = std::numeric_limits<int64_t>::min());

}  // namespace version
