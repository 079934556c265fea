#include "base/quote.h"

#include <fmt/format.h>

#include <iterator>

#include "base/textsafe.h"
#include "lvtypes/utf8.h"
#include "version/quote.h"

namespace skarnwell {
namespace {

// Appends the form of the character at s[i]; its length in bytes.
size_t showChar(std::string& out, std::string_view s, size_t i) {
  const lvtypes::Utf8Char ch = lvtypes::decodeUtf8(s, i);
  if (ch.len == 0) {
    fmt::format_to(std::back_inserter(out), "\\x{:02x}", static_cast<unsigned char>(s[i]));
    return 1;
  }
  const char32_t c = ch.cp;
  const bool invisible = c == 0xad || (c >= 0x200b && c <= 0x200f) ||
                         (c >= 0x2028 && c <= 0x202e) || (c >= 0x2060 && c <= 0x2064) ||
                         c == 0xfeff || isBidiControl(c);
  if (appendControlEscape(out, c)) {
    // escaped as every other text shows it
  } else if (invisible) {
    fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<unsigned>(c));
  } else {
    out.append(s.substr(i, ch.len));
  }
  return ch.len;
}

}  // namespace

std::string quoteText(std::string_view s) {
  return version::QuoteWith(s, showChar);
}

}  // namespace skarnwell
