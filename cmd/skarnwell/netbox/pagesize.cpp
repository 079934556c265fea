#include "netbox/pagesize.h"

#include "base/envnumber.h"

namespace skarnwell {

Result<unsigned> parsePageSize(std::string_view text) {
  return parseEnvNumber(kPageSizeVar, text, 1, kMaxPageSize);
}

}  // namespace skarnwell
