#include "netbox/jsoncheck.h"

#include <cstring>

#include "version/chars.h"

namespace skarnwell {

namespace {

using version::IsDigit;

size_t digitsFrom(std::string_view t, size_t i) {
  while (i < t.size() && IsDigit(t[i])) ++i;
  return i;
}

size_t skipSpace(std::string_view t, size_t i) {
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
  return i;
}

// The UTF-16 unit of a "\u" escape at i (the backslash), or -1.
long unitAt(std::string_view t, size_t i) {
  if (i + 6 > t.size() || t[i] != '\\' || t[i + 1] != 'u') return -1;
  long unit = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    if (!version::IsHexDigit(t[k])) return -1;
    unit = unit * 16 + version::DigitValue(t[k]);
  }
  return unit;
}

// The length of the escape at i (the backslash), 0 when it is not one. A
// surrogate must come as a high and a low one in a row.
size_t escapeLength(std::string_view t, size_t i) {
  if (i + 1 >= t.size()) return 0;
  if (std::strchr("\"\\/bfnrt", t[i + 1]) != nullptr && t[i + 1] != '\0') return 2;
  long unit = unitAt(t, i);
  if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return 0;
  if (unit < 0xD800 || unit > 0xDBFF) return 6;
  long low = unitAt(t, i + 6);
  return low >= 0xDC00 && low <= 0xDFFF ? 12 : 0;
}

// The position after the string that opens at i, 0 when it is not one.
size_t stringEnd(std::string_view t, size_t i) {
  const char* base = t.data();
  ++i;
  for (;;) {
    const void* quote = std::memchr(base + i, '"', t.size() - i);
    if (quote == nullptr) return 0;
    size_t q = static_cast<const char*>(quote) - base;
    const void* slash = std::memchr(base + i, '\\', q - i);
    if (slash == nullptr) return q + 1;
    size_t s = static_cast<const char*>(slash) - base;
    size_t n = escapeLength(t, s);
    if (n == 0) return 0;
    i = s + n;
  }
}

// The position after the scalar that starts at i, 0 when there is none.
size_t scalarEnd(std::string_view t, size_t i) {
  if (t[i] == '"') return stringEnd(t, i);
  for (std::string_view word : {"true", "false", "null"}) {
    if (t.substr(i, word.size()) == word) return i + word.size();
  }
  size_t n = jsonNumberLength(t.substr(i));
  return n == 0 ? 0 : i + n;
}

// The position of a member's value, given that of its key; 0 when the key or
// its colon is missing.
size_t memberValue(std::string_view t, size_t i) {
  if (i >= t.size() || t[i] != '"' || (i = stringEnd(t, i)) == 0) return 0;
  i = skipSpace(t, i);
  if (i >= t.size() || t[i] != ':') return 0;
  return skipSpace(t, i + 1);
}

constexpr bool kObject = true;
constexpr bool kArray = false;

}  // namespace

size_t jsonNumberLength(std::string_view t) {
  size_t i = 0;
  if (i < t.size() && t[i] == '-') ++i;
  if (i >= t.size() || !IsDigit(t[i])) return 0;
  i = t[i] == '0' ? i + 1 : digitsFrom(t, i);
  if (i < t.size() && t[i] == '.') {
    size_t end = digitsFrom(t, i + 1);
    if (end == i + 1) return 0;
    i = end;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t end = digitsFrom(t, i);
    if (end == i) return 0;
    i = end;
  }
  return i;
}

std::string_view jsonNumberOf(std::string_view token) {
  const size_t n = jsonNumberLength(token);
  if (n == 0 || skipSpace(token, n) != token.size()) return {};
  return token.substr(0, n);
}

bool isJsonValue(std::string_view t, std::vector<bool>& open) {
  open.clear();
  size_t i = skipSpace(t, 0);
  // Each turn reads one value, then what may follow it: a comma (and in an
  // object the next key and its colon) or the closing of containers.
  for (;;) {
    if (i >= t.size()) return false;
    if (t[i] == '{' || t[i] == '[') {
      const bool object = t[i] == '{';
      i = skipSpace(t, i + 1);
      if (i < t.size() && t[i] == (object ? '}' : ']')) {
        ++i;
      } else {
        open.push_back(object ? kObject : kArray);
        if (object && (i = memberValue(t, i)) == 0) return false;
        continue;
      }
    } else if ((i = scalarEnd(t, i)) == 0) {
      return false;
    }
    for (;;) {
      i = skipSpace(t, i);
      if (open.empty()) return i == t.size();
      if (i >= t.size()) return false;
      if (t[i] == ',') {
        i = skipSpace(t, i + 1);
        if (open.back() == kObject && (i = memberValue(t, i)) == 0) return false;
        break;
      }
      if (t[i] != (open.back() == kObject ? '}' : ']')) return false;
      open.pop_back();
      ++i;
    }
  }
}

}  // namespace skarnwell
