// The lock that serialises the imports of one network on one libvirt daemon
// on this host: a file under /run/lock/skarnwell/ (or, for a user who cannot
// write there, $XDG_RUNTIME_DIR/skarnwell/), held with flock for the run.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/errs.h"
#include "base/fd.h"
#include "term/log.h"

namespace skarnwell {

inline constexpr char kLockDir[] = "/run/lock/skarnwell";

// The folders a lock goes in, in order of preference: kLockDir, then
// $XDG_RUNTIME_DIR/skarnwell when XDG_RUNTIME_DIR is an absolute path.
std::vector<std::string> lockDirs();

// The lock file's name for a network on a daemon (the URI libvirt reports):
// the name's letters, digits, "-" and "_" (others as "_", at most 64), then
// "-", 16 hex digits of a hash of URI and name, and ".lock". A name that no
// text can steer: never a "/", never a leading ".", never empty.
std::string lockFileName(std::string_view uri, std::string_view netName);

// A lock held; released when it goes (or when the process ends).
struct ImportLock {
  Fd fd;
  std::string path;
};

struct LockRequest {
  std::string_view uri;       // as libvirt reports it
  std::string_view shownUri;  // the same as texts show it (its password masked)
  std::string_view netName;   // as libvirt knows it
  std::chrono::milliseconds wait;
  bool tellTerminal = false;  // a wait is said on standard error
};

// Takes the lock of the request in the first of dirs that is safe and
// writable: a folder made with mode 0755 when missing, owned by root or by
// the user and writable by no one else, a lock file that is a regular file
// (a symlink in its place is not followed). Waits for another holder up to
// request.wait, saying so in a debug line and, when asked, on standard error.
Result<ImportLock> lockImport(std::span<const std::string> dirs, const LockRequest& request,
                              Logger& log);

}  // namespace skarnwell
