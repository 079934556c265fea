// Small UTF-8 helpers for the NetBox texts: decoding one code point and the
// Unicode white space that trimming removes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace skarnwell {

struct Utf8Char {
  char32_t cp = 0;
  size_t len = 0;  // 0: not a valid UTF-8 sequence at this place
};

// Decodes the code point that starts at s[i]; overlong forms, surrogates and
// values above U+10FFFF are invalid.
inline Utf8Char decodeUtf8(std::string_view s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) return {b0, 1};
  size_t len;
  char32_t cp;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {};
  }
  if (i + len > s.size()) return {};
  for (size_t k = 1; k < len; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, len};
}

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
    Utf8Char c = decodeUtf8(s, 0);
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
    Utf8Char c = decodeUtf8(s, start);
    if (c.len != s.size() - start || !isUnicodeSpace(c.cp)) break;
    s.remove_suffix(c.len);
  }
  return s;
}

}  // namespace skarnwell
