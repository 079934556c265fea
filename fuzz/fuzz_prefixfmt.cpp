// Indenting free text: the first byte chooses the leading prefix and the
// length of the prefix, the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "term/prefixfmt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool leading = data[0] & 1;
  const std::string_view prefix = in.substr(0, (data[0] >> 1) % 8);
  in.remove_prefix(prefix.size());
  const std::string out = skarnwell::prefixFmt(in, prefix, leading);
  // Every line but the first carries the prefix, the first one when asked.
  if (leading && !out.starts_with(prefix)) std::abort();
  if (out.find("\r\n") != std::string::npos && prefix.find('\r') == std::string_view::npos &&
      in.find("\r\r") == std::string_view::npos)
    std::abort();
  return 0;
}
