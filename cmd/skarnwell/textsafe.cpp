/*
 * Rewrites text byte by byte for display: terminalSafe replaces control characters with "?", while
 * oneLine escapes only line breaks and leaves other controls as they are.
 */
#include "textsafe.h"

namespace skarnwell {

namespace {

bool isC0OrDel(unsigned char c) {
  return c < 0x20 || c == 0x7f;
}

// The lead byte of every two-byte C1 character; its second byte is 80 to 9F.
constexpr unsigned char kC1Lead = 0xc2;

// A lone byte 80 to 9F does not match, since it also occurs inside longer characters such as E2 80
// 9C.
bool isC1At(std::string_view s, size_t i) {
  return static_cast<unsigned char>(s[i]) == kC1Lead && i + 1 < s.size() &&
         static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
         static_cast<unsigned char>(s[i + 1]) <= 0x9f;
}

}  // namespace

std::string terminalSafe(std::string_view s, bool keepLines) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // In "\n\t\t" the second tab follows a tab, so it becomes "?".
    const bool kept = keepLines && (c == '\n' || (c == '\t' && i > 0 && s[i - 1] == '\n'));
    if (isC0OrDel(c) && !kept) {
      out.push_back('?');
    } else if (isC1At(s, i)) {
      out.push_back('?');
      // Skips the second byte, so C2 9B gives one "?".
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string oneLine(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 8);
  for (char c : s) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace skarnwell
