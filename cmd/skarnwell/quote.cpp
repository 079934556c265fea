#include "quote.h"

#include <fmt/format.h>

#include <iterator>

#include "lvtypes/utf8.h"

namespace skarnwell {

std::string quoteText(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    const lvtypes::Utf8Char ch = lvtypes::decodeUtf8(s, i);
    if (ch.len == 0) {
      fmt::format_to(std::back_inserter(out), "\\x{:02x}", static_cast<unsigned char>(s[i]));
      ++i;
      continue;
    }
    char32_t c = ch.cp;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\a':
        out += "\\a";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\v':
        out += "\\v";
        break;
      default: {
        bool control = c < 0x20 || c == 0x7f;
        bool invisible = (c >= 0x80 && c <= 0x9f) || c == 0xad || (c >= 0x200b && c <= 0x200f) ||
                         (c >= 0x2028 && c <= 0x202e) || (c >= 0x2060 && c <= 0x2064) ||
                         c == 0xfeff;
        if (control) {
          fmt::format_to(std::back_inserter(out), "\\x{:02x}", static_cast<unsigned>(c));
        } else if (invisible) {
          fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<unsigned>(c));
        } else {
          out.append(s.substr(i, ch.len));
        }
      }
    }
    i += ch.len;
  }
  out.push_back('"');
  return out;
}

}  // namespace skarnwell
