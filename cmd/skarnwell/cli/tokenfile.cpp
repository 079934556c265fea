// Reading the token file. What is not a regular file is refused unopened;
// every check is made on the file that was opened (fstat of its
// descriptor), so that the file read is the file checked; its
// folder is the folder of the file the path leads to, found by resolving
// the path and checked to still lead to the opened file.
#include "cli/tokenfile.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/errnotext.h"
#include "base/fd.h"
#include "base/quote.h"

namespace skarnwell {
namespace {

// The bytes read from the file, wiped when they go.
class Bytes {
 public:
  Bytes() = default;
  ~Bytes() { ::explicit_bzero(data_.data(), data_.size()); }
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;

  char* data() { return data_.data(); }
  static constexpr size_t capacity() { return kTokenFileMax + 1; }

 private:
  std::array<char, kTokenFileMax + 1> data_{};
};

// "token file "PATH" is ...": the path and what is wrong.
std::unexpected<Error> refused(std::string_view path, std::string_view what) {
  return std::unexpected(Error{fmt::format("token file {} {}", quoteText(path), what)});
}

std::string_view kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "of another kind";
}

std::unexpected<Error> notRegular(std::string_view path, mode_t mode) {
  return refused(path, fmt::format("is {}, not a regular file", kindOf(mode)));
}

// The file itself: its kind, its owner, what other users may do with it.
Status checkFile(std::string_view path, const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return notRegular(path, st.st_mode);
  const uid_t me = ::geteuid();
  if (st.st_uid != 0 && st.st_uid != me) {
    return refused(path, fmt::format("belongs to user {}, neither root nor the user running "
                                     "skarnwell ({}); chown {} {}",
                                     st.st_uid, me, me, quoteText(path)));
  }
  const bool readable = (st.st_mode & S_IROTH) != 0;
  const bool writable = (st.st_mode & S_IWOTH) != 0;
  if (!readable && !writable) return {};
  const std::string_view rights = readable && writable ? "readable and writable"
                                  : readable           ? "readable"
                                                       : "writable";
  const std::string_view bits = readable && writable ? "rw" : readable ? "r" : "w";
  return refused(path,
                 fmt::format("is {} by other users; chmod o-{} {}", rights, bits, quoteText(path)));
}

struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

// The folder of the file the path leads to (through symbolic links), which
// other users must not be able to write to unless it has the sticky bit.
Status checkFolder(std::string_view path, const struct stat& opened) {
  const std::string p(path);
  const std::unique_ptr<char, FreeDeleter> real(::realpath(p.c_str(), nullptr));
  struct stat now {};
  if (!real || ::stat(real.get(), &now) != 0 || now.st_dev != opened.st_dev ||
      now.st_ino != opened.st_ino) {
    // A file removed from its folder has none left to check; running again
    // does not change that.
    if (opened.st_nlink == 0) return refused(path, "has been removed from its folder");
    return refused(path, "changed while it was checked; run again");
  }
  std::string folder(real.get());
  folder.resize(std::max<size_t>(folder.rfind('/'), 1));
  struct stat dir {};
  if (::stat(folder.c_str(), &dir) != 0) {
    return refused(path, fmt::format("is in folder {}, which cannot be examined: {}",
                                     quoteText(folder), errnoText(errno, ErrnoStyle::Continued)));
  }
  if ((dir.st_mode & S_IWOTH) != 0 && (dir.st_mode & S_ISVTX) == 0) {
    return refused(path,
                   fmt::format("is in folder {}, which other users can write to; chmod o-w {}",
                               quoteText(folder), quoteText(folder)));
  }
  return {};
}

// At most one byte more than a token file may hold.
Result<size_t> readBounded(int fd, std::string_view path, Bytes& bytes) {
  size_t got = 0;
  while (got < Bytes::capacity()) {
    const ssize_t n = ::read(fd, bytes.data() + got, Bytes::capacity() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      return refused(path, "cannot be read: " + errnoText(errno, ErrnoStyle::Continued));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

// The token: the content without one trailing LF or CRLF.
Result<std::string> tokenOf(int fd, std::string_view path) {
  Bytes bytes;
  auto got = readBounded(fd, path, bytes);
  if (!got) return std::unexpected(std::move(got.error()));
  if (*got > kTokenFileMax) return refused(path, "is larger than 4 KiB");
  std::string_view text(bytes.data(), *got);
  if (text.ends_with('\n')) {
    text.remove_suffix(1);
    if (text.ends_with('\r')) text.remove_suffix(1);
  }
  if (text.empty()) return refused(path, "is empty");
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      return refused(path, "holds a control character besides one line break at its end");
    }
  }
  return std::string(text);
}

}  // namespace

Result<std::string> readTokenFile(std::string_view path) {
  const std::string p(path);
  // What is not a regular file is refused before it is opened: opening a
  // device can act on it (a watchdog arms, a tape rewinds) and a FIFO's
  // writer wakes. A path that cannot be examined is left to the open's error.
  if (struct stat ahead{}; ::stat(p.c_str(), &ahead) == 0 && !S_ISREG(ahead.st_mode)) {
    return notRegular(path, ahead.st_mode);
  }
  // O_NONBLOCK: a FIFO put in its place since opens at once (and is then
  // refused) instead of waiting for a writer.
  const Fd fd(::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return refused(path, "cannot be opened: " + errnoText(errno, ErrnoStyle::Continued));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    return refused(path, "cannot be examined: " + errnoText(errno, ErrnoStyle::Continued));
  }
  if (auto ok = checkFile(path, st); !ok) return std::unexpected(std::move(ok.error()));
  if (auto ok = checkFolder(path, st); !ok) return std::unexpected(std::move(ok.error()));
  return tokenOf(fd.get(), path);
}

}  // namespace skarnwell
