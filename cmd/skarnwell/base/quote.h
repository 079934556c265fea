// Showing a text in source-like form, for log lines and messages.
#pragma once

#include <string>
#include <string_view>

namespace skarnwell {

// The text in double quotes with backslash escapes ("\n", "\x01", "\u00ad")
// for quotes, backslashes, control and invisible characters and bytes that are
// not UTF-8.
std::string quoteText(std::string_view s);

}  // namespace skarnwell
