#include "out/outfile.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/errnotext.h"
#include "out/filewrite.h"
#include "out/paths.h"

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

}  // namespace

std::expected<std::string, OutFileError> writeOutFile(std::string path, std::string_view doc) {
  if (auto ok = resolvePath(path); !ok) {
    return std::unexpected(OutFileError{OutFileError::Step::Resolve, path, ok.error()});
  }
  const std::string parent = parentDir(path);
  if (auto ok = ensureDir(parent); !ok) {
    return std::unexpected(OutFileError{OutFileError::Step::EnsureDir, parent, ok.error()});
  }
  if (auto ok = writeWholeFile(path, doc, kFileMode); !ok) {
    return std::unexpected(OutFileError{OutFileError::Step::Write, path, ok.error()});
  }
  return path;
}

}  // namespace skarnwell
