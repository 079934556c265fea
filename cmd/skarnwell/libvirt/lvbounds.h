// The bounds of the libvirt side of an import that an operator can set
// through the environment (not options): how long libvirt may stay silent,
// and how long an import waits for another import of the same network.
#pragma once

#include <chrono>
#include <string_view>

#include "base/errs.h"

namespace skarnwell {

inline constexpr char kLvTimeoutVar[] = "SKARNWELL_LV_TIMEOUT";
inline constexpr char kLockWaitVar[] = "SKARNWELL_LV_LOCK_WAIT";
inline constexpr unsigned kDefaultLvTimeout = 30;
inline constexpr unsigned kDefaultLockWait = 60;
inline constexpr unsigned kMaxLvBound = 3600;

// Seconds from 1 to kMaxLvBound: the open of the connection must end within
// it, and a daemon that answers nothing for that long is given up.
Result<unsigned> parseLvTimeout(std::string_view text);
// Seconds from 0 (do not wait) to kMaxLvBound.
Result<unsigned> parseLockWait(std::string_view text);

struct LvBounds {
  std::chrono::seconds timeout{kDefaultLvTimeout};
  std::chrono::seconds lockWait{kDefaultLockWait};
};

}  // namespace skarnwell
