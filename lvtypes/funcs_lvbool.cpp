#include <cstdint>
#include <string>
#include <string_view>

#include "lvtypes/generic.h"

namespace lvtypes {

const LvError ErrInvalidLvBool{"an LvBool must be either 'yes' or 'no'"};

namespace {

// Length of the white-space character at the start of s, or 0. Covers ASCII
// white space and the Unicode space characters that UTF-8 text may carry.
size_t spaceLen(std::string_view s) {
  if (s.empty()) return 0;
  const auto c0 = static_cast<unsigned char>(s[0]);
  if (c0 == ' ' || (c0 >= '\t' && c0 <= '\r')) return 1;
  auto at = [&s](size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  if (c0 == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0)) return 2;  // U+0085, U+00A0
  if (c0 == 0xE1 && at(1) == 0x9A && at(2) == 0x80) return 3;    // U+1680
  if (c0 == 0xE3 && at(1) == 0x80 && at(2) == 0x80) return 3;    // U+3000
  if (c0 == 0xE2) {
    const unsigned c1 = at(1), c2 = at(2);
    if (c1 == 0x80 && ((c2 >= 0x80 && c2 <= 0x8A) || c2 == 0xA8 || c2 == 0xA9 || c2 == 0xAF))
      return 3;                              // U+2000..U+200A, U+2028, U+2029, U+202F
    if (c1 == 0x81 && c2 == 0x9F) return 3;  // U+205F
  }
  return 0;
}

// Length of the white-space character that ends s, or 0.
size_t trailingSpaceLen(std::string_view s) {
  for (size_t n = 1; n <= 3 && n <= s.size(); ++n) {
    if (spaceLen(s.substr(s.size() - n)) == n) return n;
  }
  return 0;
}

bool equalsLower(std::string_view s, std::string_view lower) {
  if (s.size() != lower.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

}  // namespace

std::string LvBool::MarshalText() const {
  return value ? "yes" : "no";
}

const LvError* LvBool::UnmarshalText(std::string_view text) {
  while (size_t n = spaceLen(text)) text.remove_prefix(n);
  while (size_t n = trailingSpaceLen(text)) text.remove_suffix(n);
  if (text.empty()) return nullptr;
  if (equalsLower(text, "no")) {
    value = false;
    return nullptr;
  }
  if (equalsLower(text, "yes")) {
    value = true;
    return nullptr;
  }
  return &ErrInvalidLvBool;
}

std::string MarshalText(const LvBool* b) {
  return b ? b->MarshalText() : std::string();
}

}  // namespace lvtypes
