// The "uri" rule of option validation.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "netbox/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)skarnwell::isUri(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
