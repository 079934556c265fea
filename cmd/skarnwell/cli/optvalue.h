// Conversions of option values from their text, shared by the command line
// and the environment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/errs.h"

namespace skarnwell {

// Integer literals: decimal, or with a prefix 0x, 0o, 0b (either case) or a
// bare leading 0 for octal; single underscores may stand between digits.
// parseUnsigned takes no sign, parseSigned one "+" or "-".
Result<uint64_t> parseUnsigned(std::string_view text);
Result<int64_t> parseSigned(std::string_view text);

// A switch value from the environment: 1 t T TRUE true True, 0 f F FALSE false
// False, or empty (on).
Result<bool> parseEnvSwitch(std::string_view text);

// A command-line value that begins with a double quote: a quoted string with
// backslash escapes (\a \b \f \n \r \t \v \\ \" \xHH \ooo \uHHHH \UHHHHHHHH).
Result<std::string> unquote(std::string_view text);

}  // namespace skarnwell
