/*
 * Makes foreign text fit to show, in two ways. terminalSafe replaces each harmful character with
 * "?", while oneLine and indentedLines run escapeControls, which keeps it readable as an escape.
 * Both ways share isBidiControl, and needsOneLine repeats the tests of escapeControls without
 * building a text. cutText and fitColumns only shorten, by bytes and by terminal columns, and
 * escape nothing themselves.
 */
#include "base/textsafe.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "lvtypes/utf8.h"

namespace skarnwell {

namespace {

bool isC0OrDel(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

// The lead byte of every two-byte C1 character; its second byte is 80 to 9F.
constexpr unsigned char kC1Lead = 0xc2;

bool isC1At(std::string_view s, size_t i) {
  return static_cast<unsigned char>(s[i]) == kC1Lead && i + 1 < s.size() &&
         static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
         static_cast<unsigned char>(s[i + 1]) <= 0x9f;
}

bool isRawC1(unsigned char c) {
  return c >= 0x80 && c <= 0x9f;
}

// The length of the bidirectional control that starts at s[i], 0 when none.
size_t bidiAt(std::string_view s, size_t i) {
  // ASCII and continuation bytes cannot start a bidirectional control, so they skip the decoding.
  if (static_cast<unsigned char>(s[i]) < 0xc0) return 0;
  const lvtypes::Utf8Char ch = lvtypes::decodeUtf8(s, i);
  return ch.len != 0 && isBidiControl(ch.cp) ? ch.len : 0;
}

// Escapes the control characters of s into out; a line feed and a tab stay
// when keepLines is set.
void escapeControls(std::string& out, std::string_view s, bool keepLines) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      // A kept line feed or tab falls through to the plain copy below, as printable ASCII does.
      if (!(keepLines && (b == '\n' || b == '\t')) && appendControlEscape(out, b)) {
        ++i;
        continue;
      }
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    const lvtypes::Utf8Char ch = lvtypes::decodeUtf8(s, i);
    if (ch.len == 0) {
      // A stray byte 80 to 9F can act as a control on an 8-bit terminal, so it is escaped; other
      // undecodable bytes, such as ff, are copied unchanged.
      if (isRawC1(b)) {
        fmt::format_to(std::back_inserter(out), "\\x{:02x}", b);
      } else {
        out.push_back(static_cast<char>(b));
      }
      ++i;
      continue;
    }
    if (isBidiControl(ch.cp)) {
      fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<unsigned>(ch.cp));
    } else if (!appendControlEscape(out, ch.cp)) {
      out.append(s.substr(i, ch.len));
    }
    i += ch.len;
  }
}

}  // namespace

std::string terminalSafe(std::string_view s, bool keepLines) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // Only a tab directly after a line feed stays: "\n\t\tx" keeps the first tab and shows the
    // second as "?".
    const bool kept = keepLines && (c == '\n' || (c == '\t' && i > 0 && s[i - 1] == '\n'));
    if (isC0OrDel(c) && !kept) {
      out.push_back('?');
    } else if (isC1At(s, i)) {
      out.push_back('?');
      ++i;
    } else if (const size_t bidi = bidiAt(s, i); bidi > 0) {
      out.push_back('?');
      // The loop's own ++i takes the last byte: U+202E has three, so i moves by two here and the
      // whole character gives one "?".
      i += bidi - 1;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

bool isBidiControl(char32_t c) {
  return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) ||
         (c >= 0x2066 && c <= 0x2069);
}

bool appendControlEscape(std::string& out, char32_t c) {
  switch (c) {
    case '\a':
      out += "\\a";
      return true;
    case '\b':
      out += "\\b";
      return true;
    case '\f':
      out += "\\f";
      return true;
    case '\n':
      out += "\\n";
      return true;
    case '\r':
      out += "\\r";
      return true;
    case '\t':
      out += "\\t";
      return true;
    case '\v':
      out += "\\v";
      return true;
    default:
      break;
  }
  if (c < 0x20 || c == 0x7f) {
    fmt::format_to(std::back_inserter(out), "\\x{:02x}", static_cast<unsigned>(c));
    return true;
  }
  if (c >= 0x80 && c <= 0x9f) {
    fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<unsigned>(c));
    return true;
  }
  return false;
}

bool needsOneLine(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (isC0OrDel(b)) return true;
      ++i;
      continue;
    }
    const lvtypes::Utf8Char ch = lvtypes::decodeUtf8(s, i);
    // Must match what escapeControls changes when keepLines is false; a new case there needs one
    // here too.
    if (ch.len == 0 ? isRawC1(b) : (ch.cp >= 0x80 && ch.cp <= 0x9f) || isBidiControl(ch.cp)) {
      return true;
    }
    i += ch.len == 0 ? 1 : ch.len;
  }
  return false;
}

std::string oneLine(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  escapeControls(out, s, false);
  return out;
}

std::string indentedLines(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 16 + 8);
  for (;;) {
    const size_t eol = s.find('\n');
    const std::string_view line = s.substr(0, eol);
    // An empty line gets no indent, so "a\n\nb" becomes "  a\n\n  b" without trailing blanks.
    if (!line.empty()) out += "  ";
    escapeControls(out, line, true);
    if (eol == std::string_view::npos) break;
    out.push_back('\n');
    s.remove_prefix(eol + 1);
  }
  return out;
}

std::string cutText(std::string_view s, size_t limit) {
  if (s.size() <= limit) return std::string(s);
  // s[at] is readable because s is longer than limit. With "abc€" (six bytes) and limit 4, at
  // steps back from the second byte of "€" to 3, and the note counts 3 bytes.
  size_t at = limit;
  // Back to the start of the character that the cut would split.
  for (size_t back = 0; back < 3 && at > 0 && (static_cast<unsigned char>(s[at]) & 0xc0) == 0x80;
       ++back) {
    --at;
  }
  if ((static_cast<unsigned char>(s[at]) & 0xc0) == 0x80) at = limit;  // not UTF-8 anyway
  return fmt::format("{} [{} more bytes not shown]", s.substr(0, at), s.size() - at);
}

std::string fitColumns(std::string_view text, size_t columns) {
  size_t used = 0;
  size_t i = 0;
  while (i < text.size()) {
    const bool ascii = static_cast<unsigned char>(text[i]) < 0x80;
    // An undecodable byte has length 0; raising it to 1 keeps the loop moving and counts one
    // column.
    const size_t len = ascii ? 1 : std::max<size_t>(lvtypes::decodeUtf8(text, i).len, 1);
    const size_t width = len == 1 ? 1 : 2;
    // Stops before a character that fits only in part: "ab€" in 3 columns gives "ab", since 2 + 2
    // is over 3.
    if (used + width > columns) break;
    used += width;
    i += len;
  }
  return std::string(text.substr(0, i));
}

}  // namespace skarnwell
