// The semantic-version rule: a canonical form is itself valid and canonical.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "version/semver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto canon =
      version::semver::Canonical(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!canon) return 0;
  if (!canon->starts_with('v') || canon->find('+') != std::string::npos) std::abort();
  if (version::semver::Canonical(*canon) != canon) std::abort();
  return 0;
}
