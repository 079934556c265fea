// The help listing, laid out from the option table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace skarnwell {

// The whole help as written to standard output, closing extra line feed
// included. progName is the usage line's program name; termWidth the width
// that descriptions are wrapped to.
std::string helpText(std::string_view progName, unsigned termWidth);

// Splits text at blanks into lines shorter than width (a single longer word
// stands on a line of its own).
std::vector<std::string> wrapWords(std::string_view text, size_t width);

}  // namespace skarnwell
