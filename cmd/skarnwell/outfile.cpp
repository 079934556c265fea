// Writing the document to the out-file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "builder.h"
#include "paths.h"

namespace skarnwell {
namespace {

constexpr mode_t kDirMode = 0750;
constexpr mode_t kFileMode = 0640;

// Creates dir and every missing ancestor with kDirMode (less the umask);
// directories that exist are left as they are.
Status ensureDir(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return {};
    return std::unexpected(sysError("mkdir", dir, ENOTDIR));
  }
  // Walk down from the root, creating what is missing.
  for (size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    const std::string sub = dir.substr(0, end);
    if (::stat(sub.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return std::unexpected(sysError("mkdir", sub, ENOTDIR));
    } else if (errno != ENOENT) {
      return std::unexpected(sysError("stat", sub, errno));
    } else if (::mkdir(sub.c_str(), kDirMode) != 0) {
      const int err = errno;
      // Someone else may have made it meanwhile.
      if (err != EEXIST || ::stat(sub.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return std::unexpected(sysError("mkdir", sub, err == EEXIST ? ENOTDIR : err));
      }
    }
    if (end == std::string::npos) return {};
  }
}

// Writes data to path: a new file gets kFileMode (less the umask), an
// existing one is truncated and keeps its mode.
Status writeFile(const std::string& path, std::string_view data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
  if (fd < 0) return std::unexpected(sysError("open", path, errno));
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return std::unexpected(sysError("write", path, err));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  // A failed close can be the first report of a failed write (NFS, quotas).
  if (::close(fd) != 0 && errno != EINTR) return std::unexpected(sysError("close", path, errno));
  return {};
}

}  // namespace

std::expected<void, OutFileError> writeOutFile(Args& args, std::string_view doc) {
  if (!args.OutFile) args.OutFile.emplace();
  std::string& path = *args.OutFile;
  if (auto ok = resolvePath(path); !ok) {
    return std::unexpected(OutFileError{OutFileError::Step::Resolve, path, ok.error()});
  }
  const std::string parent = parentDir(path);
  if (auto ok = ensureDir(parent); !ok) {
    return std::unexpected(OutFileError{OutFileError::Step::EnsureDir, parent, ok.error()});
  }
  if (auto ok = writeFile(path, doc); !ok) {
    return std::unexpected(OutFileError{OutFileError::Step::Write, path, ok.error()});
  }
  return {};
}

}  // namespace skarnwell
