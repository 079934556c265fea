// Indenting multi-line free text.
#pragma once

#include <string>
#include <string_view>

namespace skarnwell {

// Lays out multi-line text so continuation lines start with the prefix.
std::string prefixFmt(std::string_view s, std::string_view prefix, bool leading);

}  // namespace skarnwell
