#include "out/filewrite.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <utility>

#include "base/errnotext.h"
#include "base/fd.h"
#include "base/writeall.h"
#include "out/paths.h"

namespace skarnwell {
namespace {

Status writeData(const Fd& fd, const std::string& path, std::string_view data) {
  if (auto ok = writeAll(fd.get(), data); !ok) {
    return std::unexpected(sysError("write", path, ok.error()));
  }
  return {};
}

// Closes a written file. A failed close can be the first report of a failed
// write (NFS, quotas).
Status closeChecked(Fd fd, const std::string& path) {
  if (::close(fd.release()) != 0 && errno != EINTR) {
    return std::unexpected(sysError("close", path, errno));
  }
  return {};
}

// Opens path (truncated, or created with mode) and writes data into it.
Status writeInPlace(const std::string& path, std::string_view data, mode_t mode) {
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (!fd) return std::unexpected(sysError("open", path, errno));
  if (auto ok = writeData(fd, path, data); !ok) return ok;
  return closeChecked(std::move(fd), path);
}

// A new file beside target, under a name that nothing else uses: the
// target's name behind a dot, with a random suffix.
struct TempFile {
  Fd fd;
  std::string name;
};

Result<TempFile> createTemp(const std::string& target, mode_t mode) {
  const size_t slash = target.rfind('/');
  const std::string_view dir(target.data(), slash + 1);  // with its final "/"
  const std::string_view base = std::string_view(target).substr(slash + 1);
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  auto seed = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(::getpid()) << 32);
  for (int attempt = 0; attempt < 64; ++attempt) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    TempFile t{Fd(), fmt::format("{}.{}.{:08x}", dir, base, static_cast<uint32_t>(seed >> 32))};
    t.fd.reset(::open(t.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (t.fd) return t;
    if (errno != EEXIST) break;
  }
  return std::unexpected(sysError("create temporary file for", target, errno));
}

// Fills the temporary file and gives it the old file's owner, group and
// permission bits (old is null for a new file).
Status fillTemp(const TempFile& t, const std::string& target, std::string_view data,
                const struct stat* old) {
  if (old != nullptr) {
    // Only a privileged process may give a file away; others keep their own.
    if (::fchown(t.fd.get(), old->st_uid, old->st_gid) != 0 && errno != EPERM) {
      return std::unexpected(sysError("chown", target, errno));
    }
    // After the owner: a change of owner clears the set-id bits.
    if (::fchmod(t.fd.get(), old->st_mode & 07777) != 0) {
      return std::unexpected(sysError("chmod", target, errno));
    }
  }
  if (auto ok = writeData(t.fd, target, data); !ok) return ok;
  if (::fsync(t.fd.get()) != 0) return std::unexpected(sysError("sync", target, errno));
  return {};
}

// Replaces target (a regular file, or none) by a file holding data.
Status replaceFile(const std::string& target, std::string_view data, mode_t newMode,
                   const struct stat* old) {
  auto temp = createTemp(target, old != nullptr ? 0600 : newMode);
  if (!temp) return std::unexpected(temp.error());
  TempFile t = std::move(*temp);
  Status ok = fillTemp(t, target, data, old);
  if (ok) ok = closeChecked(std::move(t.fd), target);
  if (ok && ::rename(t.name.c_str(), target.c_str()) != 0) {
    ok = std::unexpected(sysError("rename", target, errno));
  }
  if (!ok) {
    ::unlink(t.name.c_str());
    return ok;
  }
  // Make the rename itself last; the file is in place either way.
  const std::string dir = parentDir(target);
  if (const Fd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); dfd) {
    (void)::fsync(dfd.get());
  }
  return {};
}

// Frees what the C library allocated with malloc.
struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

}  // namespace

Status writeWholeFile(const std::string& path, std::string_view data, mode_t newMode) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    const int err = errno;
    if (err != ENOENT) return std::unexpected(sysError("stat", path, err));
    // A link to a file yet to be made: the link stays, its file is created.
    if (::lstat(path.c_str(), &st) == 0) return writeInPlace(path, data, newMode);
    return replaceFile(path, data, newMode, nullptr);
  }
  if (!S_ISREG(st.st_mode)) return writeInPlace(path, data, newMode);
  const std::unique_ptr<char, FreeDeleter> real(::realpath(path.c_str(), nullptr));
  if (!real) return std::unexpected(sysError("realpath", path, errno));
  return replaceFile(real.get(), data, newMode, &st);
}

}  // namespace skarnwell
