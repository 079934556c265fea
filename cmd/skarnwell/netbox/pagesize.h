// The page size of the NetBox list queries that an operator can ask for
// through the environment (not an option): SKARNWELL_PAGE_SIZE.
#pragma once

#include <string_view>

#include "base/errs.h"

namespace skarnwell {

inline constexpr char kPageSizeVar[] = "SKARNWELL_PAGE_SIZE";
inline constexpr unsigned kMaxPageSize = 1000;

// A whole number from 1 to kMaxPageSize in plain decimal digits (no sign,
// blanks or leading zero); anything else is an error in the style of the
// option parser's invalid-argument messages.
Result<unsigned> parsePageSize(std::string_view text);

}  // namespace skarnwell
