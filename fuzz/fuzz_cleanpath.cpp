// Lexical path cleaning and the parent directory of a cleaned absolute path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "out/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string clean = skarnwell::cleanPath(in);
  // Cleaning must be idempotent and never give an empty path, even for empty input.
  if (clean.empty() || skarnwell::cleanPath(clean) != clean) std::abort();
  if (clean.find("//") != std::string::npos) std::abort();
  // Slashes at both ends let one search find a dot segment anywhere: ".." becomes "/../". A clean
  // "." would match too, hence its exception.
  const std::string wrapped = "/" + clean + "/";
  if (clean != "." && wrapped.find("/./") != std::string::npos) std::abort();
  if (in.starts_with('/')) {
    if (!clean.starts_with('/') || wrapped.find("/../") != std::string::npos) std::abort();
    const std::string parent = skarnwell::parentDir(clean);
    if (!parent.starts_with('/') || !clean.starts_with(parent)) std::abort();
  }
  return 0;
}
