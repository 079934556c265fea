// Text from NetBox, made safe to show: on a terminal, where control
// characters would move the cursor, clear the screen or forge lines, and in
// the diagnostic log, whose lines must stay lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace skarnwell {

// Every C0 control character, DEL, every C1 control character (U+0080 to
// U+009F) and every bidirectional control (isBidiControl) shown as "?". With
// keepLines, a line feed and one tab right after it stay, the line structure
// that the listings give free text.
std::string terminalSafe(std::string_view text, bool keepLines);

// Appends the escape of a control character (C0, DEL, C1) to out: "\r", "\n",
// "\t", "\a", "\b", "\f", "\v", "\x1b" for the rest of C0 and DEL, "\u009b"
// for C1. Whether c is one; nothing is appended otherwise.
bool appendControlEscape(std::string& out, char32_t c);

// Whether c is a bidirectional control: the embeddings, overrides and
// isolates (U+202A to U+202E, U+2066 to U+2069) and the marks (U+200E,
// U+200F, U+061C), which would show the rest of a line in another order.
bool isBidiControl(char32_t c);

// Every control character escaped (see appendControlEscape), a
// bidirectional control as "\u202e", and a byte 80 to 9F that is not part of
// a UTF-8 character as "\x9b": the text keeps to one line, in its order, and
// cannot drive a terminal.
std::string oneLine(std::string_view text);

// Whether oneLine would change the text.
bool needsOneLine(std::string_view text);

// A text of several lines (a server's answer body) under a log line: every
// line indented by two spaces, control characters other than the line feed
// and the tab escaped as oneLine does, so that no line passes for a log line.
std::string indentedLines(std::string_view text);

// The text cut at `limit` bytes (never inside a UTF-8 character), with a
// note of what was left out: " [N more bytes not shown]"; as it is when
// not longer.
std::string cutText(std::string_view text, size_t limit);

// The longest start of a terminal-safe text that fits in `columns` columns
// of a terminal, never cut inside a UTF-8 character. A character beyond
// ASCII counts as two columns, the most any takes, so the text never wraps.
std::string fitColumns(std::string_view text, size_t columns);

// The most of one server text (a reason phrase, a message, a link, a name)
// that a line or a message shows.
inline constexpr size_t kShownServerText = 1024;

}  // namespace skarnwell
