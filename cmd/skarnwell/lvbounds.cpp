/*
 * Turns the libvirt timeout and the lock wait, given as text, into seconds, with defaults for what
 * is missing or unusable.
 */
#include "lvbounds.h"

#include "envnumber.h"

namespace skarnwell {
namespace {

// A text that parse rejects gives the fallback just as a missing one does; its error is dropped
// here.
std::chrono::seconds secondsOr(const std::optional<std::string>& text,
                               Result<unsigned> (*parse)(std::string_view), unsigned fallback) {
  if (!text) return std::chrono::seconds(fallback);
  return std::chrono::seconds(parse(*text).value_or(fallback));
}

}  // namespace

Result<unsigned> parseLvTimeout(std::string_view text) {
  return parseEnvNumber(kLvTimeoutVar, text, 1, kMaxLvBound);
}

// Zero is accepted here, while the timeout starts at 1.
Result<unsigned> parseLockWait(std::string_view text) {
  return parseEnvNumber(kLockWaitVar, text, 0, kMaxLvBound);
}

LvBounds lvBoundsOf(const Args& args) {
  return LvBounds{secondsOr(args.LvTimeout, parseLvTimeout, kDefaultLvTimeout),
                  secondsOr(args.LockWait, parseLockWait, kDefaultLockWait)};
}

}  // namespace skarnwell
