/*
 * Turns a path as the user typed it into an absolute, cleaned one and splits off its directory.
 * resolvePath expands a leading "~" from $HOME or the user database, puts the working directory
 * before a result that is still relative, and sends everything through cleanPath. The cleaning
 * works on the text alone: symbolic links are not followed, and ".." drops the element written
 * before it.
 */
#include "out/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "base/errnotext.h"

namespace skarnwell {
namespace {

// The errno text as the rest of a message gives it, in lower case.
std::string continued(int err) {
  return errnoText(err, ErrnoStyle::Continued);
}

// Looks up a user's home directory; name empty means the process's user.
Result<std::string> userHome(const std::string& name) {
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(hint > 0 ? static_cast<size_t>(hint) : 1024);
  const uid_t uid = getuid();
  for (;;) {
    passwd pw{};
    passwd* found = nullptr;
    int rc = name.empty() ? getpwuid_r(uid, &pw, buf.data(), buf.size(), &found)
                          : getpwnam_r(name.c_str(), &pw, buf.data(), buf.size(), &found);
    // ERANGE says that the entry did not fit, so the buffer doubles and the lookup is repeated.
    // Once it has reached 1 MiB, ERANGE is reported like other lookup errors.
    if (rc == ERANGE && buf.size() < (1u << 20)) {
      buf.resize(buf.size() * 2);
      continue;
    }
    if (found != nullptr) return std::string(pw.pw_dir);
    // The codes excluded here are ones by which a C library may say that there is no such entry,
    // so they lead to the "unknown user" messages below.
    if (rc != 0 && rc != ENOENT && rc != ESRCH && rc != EBADF && rc != EPERM) {
      return fail(name.empty() ? "user: lookup userid " + std::to_string(uid) + ": " + continued(rc)
                               : "user: lookup username " + name + ": " + continued(rc));
    }
    return fail(name.empty() ? "user: unknown userid " + std::to_string(uid)
                             : "user: unknown user " + name);
  }
}

Result<std::string> currentHome() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return std::string(home);
  return userHome({});
}

}  // namespace

std::string cleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  size_t dotdots = 0;  // leading ".." elements kept in a relative path
  while (!path.empty()) {
    const size_t slash = path.find('/');
    std::string_view elem = path.substr(0, slash);
    path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    if (elem.empty() || elem == ".") continue;
    if (elem == "..") {
      // More parts than dotdots means that the last one is a real name. "a/../../b" pops "a",
      // keeps the second ".." and gives "../b"; under the root dotdots stays 0 and a surplus ".."
      // is dropped.
      if (parts.size() > dotdots) {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(elem);
        ++dotdots;
      }
      continue;
    }
    parts.push_back(elem);
  }
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(parts[i]);
  }
  return out.empty() ? "." : out;
}

std::string parentDir(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

Status resolvePath(std::string& path) {
  if (path.empty()) return fail("empty path");
  if (path.front() == '~') {
    const size_t slash = path.find('/');
    // For "~web/x" slash is 4, so the name is the 3 characters from index 1.
    std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    auto home = user.empty() ? currentHome() : userHome(user);
    if (!home) return std::unexpected(home.error());
    path = slash == std::string::npos ? *home : cleanPath(*home + path.substr(slash));
  }
  // An expanded path can get here too, as $HOME may hold a relative one.
  if (path.empty() || path.front() != '/') {
    std::vector<char> buf(4096);
    while (getcwd(buf.data(), buf.size()) == nullptr) {
      if (errno != ERANGE) {
        const int err = errno;
        path.clear();
        return std::unexpected(sysError("getcwd", "", err));
      }
      buf.resize(buf.size() * 2);
    }
    path = std::string(buf.data()) + "/" + path;
  }
  path = cleanPath(path);
  return {};
}

}  // namespace skarnwell
