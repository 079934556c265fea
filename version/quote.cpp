/*
 * Supplies QuoteWith with a bytewise rule that makes control characters visible.
 */
#include "version/quote.h"

#include <fmt/format.h>

#include <iterator>

namespace version {

std::string Quote(std::string_view s) {
  return QuoteWith(s, [](std::string& out, std::string_view text, size_t i) -> size_t {
    // Where char is signed, bytes from 0x80 up would otherwise compare below 0x20.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) {
      fmt::format_to(std::back_inserter(out), "\\x{:02x}", c);
    } else {
      out.push_back(static_cast<char>(c));
    }
    return 1;
  });
}

}  // namespace version
