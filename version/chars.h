// ASCII character classes, case and digit values, the same in every locale
// (the <cctype> functions follow the C locale of the moment and take only an
// unsigned char's values): the version texts, the option values, URIs and
// JSON all read their characters here.
#pragma once

#include <string>
#include <string_view>

namespace version {

constexpr bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

constexpr bool IsLower(char c) {
  return c >= 'a' && c <= 'z';
}

constexpr bool IsUpper(char c) {
  return c >= 'A' && c <= 'Z';
}

constexpr bool IsAlpha(char c) {
  return IsLower(c) || IsUpper(c);
}

constexpr bool IsAlnum(char c) {
  return IsAlpha(c) || IsDigit(c);
}

constexpr bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// ASCII white space: space, \t, \n, \v, \f, \r.
inline constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";

constexpr bool IsSpace(char c) {
  return kAsciiSpace.find(c) != std::string_view::npos;
}

// An ASCII capital letter as its small letter; any other byte as it is.
constexpr char ToLower(char c) {
  return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

// A text with its ASCII capital letters as small letters, its other bytes as
// they are.
inline std::string ToLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToLower(c);
  return out;
}

// The value of c as a digit of a base up to 36: 0 to 9, then a to z (either
// case) for 10 to 35. Any other character is 36, a digit of no base.
constexpr unsigned DigitValue(char c) {
  if (IsDigit(c)) return static_cast<unsigned>(c - '0');
  if (IsAlpha(c)) return static_cast<unsigned>(ToLower(c) - 'a') + 10;
  return 36;
}

// Whether s is empty or holds only ASCII white space.
constexpr bool IsBlank(std::string_view s) {
  return s.find_first_not_of(kAsciiSpace) == std::string_view::npos;
}

}  // namespace version
