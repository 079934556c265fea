#include "cli/optvalue.h"

#include <fmt/format.h>

#include <array>

#include "base/quote.h"
#include "version/chars.h"
#include "version/parseint.h"

namespace skarnwell {
namespace {

using version::IntFault;

// The value of an unsigned integer literal: its base prefix, then its digits.
std::expected<uint64_t, IntFault> magnitude(std::string_view s) {
  unsigned base = 10;
  if (s.size() >= 2 && s[0] == '0') {
    switch (s[1]) {
      case 'x':
      case 'X':
        base = 16;
        s.remove_prefix(2);
        break;
      case 'o':
      case 'O':
        base = 8;
        s.remove_prefix(2);
        break;
      case 'b':
      case 'B':
        base = 2;
        s.remove_prefix(2);
        break;
      default:
        base = 8;  // the leading 0 is a digit of the octal number
    }
  }
  return version::ParseDigits(s, base, /*underscores=*/true);
}

std::unexpected<Error> numberError(std::string_view text, IntFault f) {
  const char* what = f == IntFault::Range ? "out of range" : "not an integer";
  return fail(fmt::format("{} is {}", quoteText(text), what));
}

// Appends the UTF-8 form of a Unicode scalar value; false when cp is none.
bool appendUtf8(std::string& out, uint32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return true;
}

// Reads n digits of the given base at t[i]; false when they are not there.
bool readDigits(std::string_view t, size_t& i, size_t n, unsigned base, uint32_t& value) {
  if (t.size() - i < n) return false;
  value = 0;
  for (size_t k = 0; k < n; ++k, ++i) {
    const unsigned d = version::DigitValue(t[i]);
    if (d >= base) return false;
    value = value * base + d;
  }
  return true;
}

// Decodes the escape whose letter is at t[i] and moves i past it.
bool decodeEscape(std::string_view t, size_t& i, std::string& out) {
  static constexpr std::string_view kFrom = "abfnrtv\\\"";
  static constexpr std::string_view kTo = "\a\b\f\n\r\t\v\\\"";
  const char e = t[i];
  if (auto k = kFrom.find(e); k != std::string_view::npos) {
    out.push_back(kTo[k]);
    ++i;
    return true;
  }
  uint32_t v = 0;
  switch (e) {
    case 'x':
      ++i;
      if (!readDigits(t, i, 2, 16, v)) return false;
      out.push_back(static_cast<char>(v));
      return true;
    case 'u':
      ++i;
      return readDigits(t, i, 4, 16, v) && appendUtf8(out, v);
    case 'U':
      ++i;
      return readDigits(t, i, 8, 16, v) && appendUtf8(out, v);
    default:
      if (e < '0' || e > '7') return false;
      if (!readDigits(t, i, 3, 8, v) || v > 0xFF) return false;
      out.push_back(static_cast<char>(v));
      return true;
  }
}

}  // namespace

Result<uint64_t> parseUnsigned(std::string_view text) {
  auto v = magnitude(text);
  if (!v) return numberError(text, v.error());
  return *v;
}

Result<int64_t> parseSigned(std::string_view text) {
  std::string_view digits = text;
  const bool negative = version::TakeSign(digits);
  auto v = magnitude(digits);
  if (!v) return numberError(text, v.error());
  auto value = version::SignedValue(negative, *v);
  if (!value) return numberError(text, value.error());
  return *value;
}

Result<bool> parseEnvSwitch(std::string_view text) {
  static constexpr std::array<std::string_view, 7> kOn{"", "1", "t", "T", "TRUE", "true", "True"};
  static constexpr std::array<std::string_view, 6> kOff{"0", "f", "F", "FALSE", "false", "False"};
  for (auto s : kOn) {
    if (text == s) return true;
  }
  for (auto s : kOff) {
    if (text == s) return false;
  }
  return fail(fmt::format("{} is not a boolean", quoteText(text)));
}

Result<std::string> unquote(std::string_view t) {
  const auto malformed = [] { return fail("malformed quoted string"); };
  if (t.size() < 2 || t.front() != '"') return malformed();
  std::string out;
  size_t i = 1;
  while (i < t.size()) {
    const char c = t[i];
    if (c == '"') {
      if (i + 1 != t.size()) return malformed();
      // A NUL would silently cut the value short wherever it is used as a C string.
      if (out.find('\0') != std::string::npos) return fail("quoted string holds a NUL character");
      return out;
    }
    if (c == '\n') return malformed();
    if (c != '\\') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (++i == t.size() || !decodeEscape(t, i, out)) return malformed();
  }
  return malformed();
}

}  // namespace skarnwell
