// ASCII character classes and digit values, the same in every locale: the
// version texts, the option values, URIs and JSON all read their digits here.
#pragma once

#include <string_view>

namespace version {

constexpr bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

constexpr bool IsAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The value of c as a digit of a base up to 36: 0 to 9, then a to z (either
// case) for 10 to 35. Any other character is 36, a digit of no base.
constexpr unsigned DigitValue(char c) {
  if (IsDigit(c)) return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a') + 10;
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A') + 10;
  return 36;
}

// Whether s is empty or holds only ASCII white space (space, \t, \n, \v, \f, \r).
constexpr bool IsBlank(std::string_view s) {
  return s.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos;
}

}  // namespace version
