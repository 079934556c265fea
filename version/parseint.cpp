#include "version/parseint.h"

#include <fmt/format.h>

namespace version {
namespace {

// The text in double quotes, with control characters escaped.
std::string quote(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c == 0x7f) {
      out += fmt::format("\\x{:02x}", c);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
  return out;
}

std::unexpected<std::string> failure(std::string_view text, std::string_view why) {
  return std::unexpected(fmt::format("cannot parse {} as an integer: {}", quote(text), why));
}

}  // namespace

std::expected<int64_t, std::string> ParseInt64(std::string_view text, int64_t min) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return failure(text, "invalid syntax");
  for (char c : digits) {
    if (c < '0' || c > '9') return failure(text, "invalid syntax");
  }
  // Accumulate the magnitude; the negative range is one larger.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t n = 0;
  for (char c : digits) {
    const uint64_t d = static_cast<uint64_t>(c - '0');
    if (n > (limit - d) / 10) return failure(text, "value out of range");
    n = n * 10 + d;
  }
  const int64_t value = negative ? static_cast<int64_t>(0 - n) : static_cast<int64_t>(n);
  if (value < min) return failure(text, "value out of range");
  return value;
}

}  // namespace version
