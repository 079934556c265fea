/*
 * Puts text in double quotes for messages, showing invalid bytes, control characters and invisible
 * characters as escapes and copying the rest.
 */
#include "quote.h"

#include <fmt/format.h>

#include <iterator>

#include "lvtypes/utf8.h"
#include "textsafe.h"

namespace skarnwell {

std::string quoteText(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    const lvtypes::Utf8Char ch = lvtypes::decodeUtf8(s, i);
    // A length of 0 marks a byte that starts no valid character. It shows as, say, \xff, and the
    // scan moves on by that one byte.
    if (ch.len == 0) {
      fmt::format_to(std::back_inserter(out), "\\x{:02x}", static_cast<unsigned char>(s[i]));
      ++i;
      continue;
    }
    const char32_t c = ch.cp;
    const bool invisible = c == 0xad || (c >= 0x200b && c <= 0x200f) ||
                           (c >= 0x2028 && c <= 0x202e) || (c >= 0x2060 && c <= 0x2064) ||
                           c == 0xfeff || isBidiControl(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (appendControlEscape(out, c)) {
      // escaped as every other text shows it
    } else if (invisible) {
      fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<unsigned>(c));
    } else {
      out.append(s.substr(i, ch.len));
    }
    i += ch.len;
  }
  out.push_back('"');
  return out;
}

}  // namespace skarnwell
