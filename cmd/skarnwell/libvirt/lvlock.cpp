/*
 * Serialises imports with an exclusive flock on a file named after the daemon's URI and the
 * network. lockImport opens that file in the first of the given folders that passes the checks,
 * tries the lock once, then polls until the deadline. The lock belongs to the open descriptor that
 * the returned ImportLock carries, so the caller must keep that object for as long as the import
 * runs. Nothing here deletes the file; a later run locks the same one again.
 */
#include "libvirt/lvlock.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "base/errnotext.h"
#include "base/textsafe.h"
#include "base/writeall.h"
#include "libvirt/lvbounds.h"

namespace skarnwell {
namespace {

constexpr size_t kNamePart = 64;
constexpr auto kPollEvery = std::chrono::milliseconds(20);

// FNV-1a, 64 bits. Two keys of one hash share a lock: their imports wait
// for each other, and nothing else happens.
uint64_t keyHash(std::string_view uri, std::string_view netName) {
  uint64_t h = 14695981039346656037ULL;
  auto mix = [&h](std::string_view text) {
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ULL;
  };
  mix(uri);
  // The zero byte keeps the two parts apart: without it "ab" with "c" would hash like "a" with
  // "bc". Its length is given because a view made from the bare literal would end at the zero and
  // be empty.
  mix(std::string_view("\0", 1));
  mix(netName);
  return h;
}

bool safeChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

std::unexpected<Error> symlinkRefused(const std::string& path) {
  return fail(fmt::format("{} is a symbolic link: not followed", path));
}

// The folder, made when missing, opened without following a symlink, and
// refused unless root or the user owns it and no one else may write in it.
Result<Fd> openLockDir(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
    return std::unexpected(sysError("mkdir", dir, errno));
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    // The lstat below may overwrite errno, so the error of open is kept first.
    const int err = errno;
    struct stat link {};
    if (::lstat(dir.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) return symlinkRefused(dir);
    return std::unexpected(sysError("open", dir, err));
  }
  struct stat st {};
  // Owner and mode come from the open descriptor, so they describe the very folder that openat
  // uses later, even if the path is changed in between.
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(sysError("stat", dir, errno));
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
    return fail(fmt::format("{} belongs to uid {}: not used", dir, st.st_uid));
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return fail(
        fmt::format("{} is writable by others (mode {:04o}): not used", dir, st.st_mode & 07777));
  }
  return fd;
}

// The lock file in the folder, made when missing; never through a symlink,
// never a FIFO or device (opened without waiting, then checked).
Result<Fd> openLockFile(const Fd& dir, const std::string& path, const std::string& name) {
  Fd fd(::openat(dir.get(), name.c_str(),
                 O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644));
  if (!fd) {
    if (errno == ELOOP) return symlinkRefused(path);
    return std::unexpected(sysError("open", path, errno));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(sysError("stat", path, errno));
  if (!S_ISREG(st.st_mode)) return fail(fmt::format("{} is not a regular file: not used", path));
  return fd;
}

// The first folder's lock file that opens, or why none did.
Result<ImportLock> openLock(std::span<const std::string> dirs, const std::string& name) {
  std::string why;
  for (const std::string& dir : dirs) {
    const std::string path = dir + "/" + name;
    auto folder = openLockDir(dir);
    // A refused folder passes its error on as the file's, so the line that builds up why covers
    // both cases.
    auto file = folder ? openLockFile(*folder, path, name) : std::unexpected(folder.error());
    if (file) return ImportLock{std::move(*file), path};
    why += (why.empty() ? "" : "; ") + file.error().text;
  }
  if (dirs.size() < 2)
    why += (why.empty() ? "" : "; ") + std::string("no XDG_RUNTIME_DIR to fall back on");
  return fail("cannot make the import lock: " + why);
}

}  // namespace

std::vector<std::string> lockDirs() {
  std::vector<std::string> dirs{kLockDir};
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') dirs.push_back(std::string(runtime) + "/skarnwell");
  return dirs;
}

std::string lockFileName(std::string_view uri, std::string_view netName) {
  std::string out;
  // Names may look alike once cut and replaced, as "lan/1" and "lan.1" both give "lan_1"; the
  // hash, taken over the whole original name, tells their files apart.
  for (unsigned char c : netName.substr(0, kNamePart)) out.push_back(safeChar(c) ? char(c) : '_');
  return fmt::format("{}-{:016x}.lock", out, keyHash(uri, netName));
}

Result<ImportLock> lockImport(std::span<const std::string> dirs, const LockRequest& request,
                              Logger& log) {
  auto lock = openLock(dirs, lockFileName(request.uri, request.netName));
  if (!lock) return lock;
  if (::flock(lock->fd.get(), LOCK_EX | LOCK_NB) == 0) return lock;
  if (errno != EWOULDBLOCK) return std::unexpected(sysError("flock", lock->path, errno));
  const std::string shown = cutText(request.netName, kShownServerText);
  // Rounded up, so a wait of 1500 ms is shown as 2 s and one of 200 ms not as 0 s.
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(request.wait).count();
  log.debug("LvClient.addNet: Waiting for another import of network '{}' ({}), up to {} s.", shown,
            lock->path, seconds);
  if (request.tellTerminal) {
    (void)writeAll(
        STDERR_FILENO,
        fmt::format("Waiting for another import of network '{}' to end (up to {} s)...\n",
                    oneLine(shown), seconds));
  }
  // flock takes no timeout, hence the repeated non-blocking tries. With a wait of zero the loop
  // does not run, and a lock held elsewhere fails at once.
  const auto deadline = std::chrono::steady_clock::now() + request.wait;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kPollEvery);
    if (::flock(lock->fd.get(), LOCK_EX | LOCK_NB) == 0) return lock;
    if (errno != EWOULDBLOCK) return std::unexpected(sysError("flock", lock->path, errno));
  }
  return fail(fmt::format(
      "another import of network '{}' into '{}' still runs after {} s ({}; lock file {})", shown,
      cutText(request.shownUri, kShownServerText), seconds, kLockWaitVar, lock->path));
}

}  // namespace skarnwell
