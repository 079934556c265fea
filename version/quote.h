// A text in double quotes, as error texts and log lines show a value.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace version {

// s in double quotes. A quote or a backslash gets a backslash before it;
// every other character is shown by show(out, s, i), which appends what
// stands for the character that begins at s[i] and returns its length in
// bytes (at least 1).
template <class Show>
std::string QuoteWith(std::string_view s, Show show) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '"' || s[i] == '\\') {
      out.push_back('\\');
      out.push_back(s[i++]);
    } else {
      i += show(out, s, i);
    }
  }
  out.push_back('"');
  return out;
}

// s in double quotes, byte by byte: a control byte (below 0x20, or 0x7f) as
// "\x0a", any other byte as it is.
std::string Quote(std::string_view s);

}  // namespace version
