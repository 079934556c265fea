// Trimming the NetBox texts: the Unicode white space at their ends goes.
#pragma once

#include <cstddef>
#include <string_view>

#include "lvtypes/utf8.h"

namespace skarnwell {

// The code points with the Unicode White_Space property.
inline bool isUnicodeSpace(char32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// s without leading and trailing white space.
inline std::string_view trimSpace(std::string_view s) {
  while (!s.empty()) {
    lvtypes::Utf8Char c = lvtypes::decodeUtf8(s, 0);
    if (c.len == 0 || !isUnicodeSpace(c.cp)) break;
    s.remove_prefix(c.len);
  }
  while (!s.empty()) {
    // Step back over continuation bytes to the start of the last code point.
    size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 &&
           (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      --start;
    }
    lvtypes::Utf8Char c = lvtypes::decodeUtf8(s, start);
    if (c.len != s.size() - start || !isUnicodeSpace(c.cp)) break;
    s.remove_suffix(c.len);
  }
  return s;
}

}  // namespace skarnwell
