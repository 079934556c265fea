// Text from NetBox, made safe to show: on a terminal, where control
// characters would move the cursor, clear the screen or forge lines, and in
// the diagnostic log, whose lines must stay lines.
#pragma once

#include <string>
#include <string_view>

namespace skarnwell {

// Every C0 control character, DEL and every C1 control character (U+0080 to
// U+009F) shown as "?". With keepLines, a line feed and one tab right after
// it stay, the line structure that the listings give free text.
std::string terminalSafe(std::string_view text, bool keepLines);

// Carriage returns and line feeds shown as \r and \n, so that the text keeps
// to one line.
std::string oneLine(std::string_view text);

}  // namespace skarnwell
