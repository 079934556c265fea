/*
 * Both bounds go through parseEnvNumber with the same upper limit; the lower one is 1 for the
 * timeout and 0 for the lock wait.
 */
#include "libvirt/lvbounds.h"

#include "base/envnumber.h"

namespace skarnwell {

Result<unsigned> parseLvTimeout(std::string_view text) {
  return parseEnvNumber(kLvTimeoutVar, text, 1, kMaxLvBound);
}

Result<unsigned> parseLockWait(std::string_view text) {
  return parseEnvNumber(kLockWaitVar, text, 0, kMaxLvBound);
}

}  // namespace skarnwell
