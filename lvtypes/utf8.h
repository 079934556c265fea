// Decoding UTF-8, one character at a time.
#pragma once

#include <cstddef>
#include <string_view>

namespace lvtypes {

struct Utf8Char {
  char32_t cp = 0;
  size_t len = 0;  // 0: no well-formed character starts here
};

// The character that starts at s[i] (i < s.size()). Only well-formed
// sequences count: an overlong form, a surrogate, a value above U+10FFFF, a
// stray continuation byte or a sequence cut short gives len 0.
inline Utf8Char decodeUtf8(std::string_view s, size_t i) {
  auto at = [&](size_t k) -> unsigned { return static_cast<unsigned char>(s[i + k]); };
  const size_t n = s.size() - i;
  const unsigned c0 = at(0);
  if (c0 < 0x80) return {c0, 1};
  // Whether byte k continues the sequence, within the range its place allows.
  auto cont = [&](size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) {
    return k < n && at(k) >= lo && at(k) <= hi;
  };
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    if (!cont(1)) return {};
    return {((c0 & 0x1F) << 6) | (at(1) & 0x3F), 2};
  }
  if (c0 >= 0xE0 && c0 <= 0xEF) {
    const unsigned lo = c0 == 0xE0 ? 0xA0 : 0x80, hi = c0 == 0xED ? 0x9F : 0xBF;
    if (!cont(1, lo, hi) || !cont(2)) return {};
    return {((c0 & 0x0F) << 12) | ((at(1) & 0x3F) << 6) | (at(2) & 0x3F), 3};
  }
  if (c0 >= 0xF0 && c0 <= 0xF4) {
    const unsigned lo = c0 == 0xF0 ? 0x90 : 0x80, hi = c0 == 0xF4 ? 0x8F : 0xBF;
    if (!cont(1, lo, hi) || !cont(2) || !cont(3)) return {};
    return {((c0 & 0x07) << 18) | ((at(1) & 0x3F) << 12) | ((at(2) & 0x3F) << 6) | (at(3) & 0x3F),
            4};
  }
  return {};
}

}  // namespace lvtypes
