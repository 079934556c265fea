/*
 * Calls write until data is empty, dropping from its front what each call took.
 */
#include "base/writeall.h"

#include <unistd.h>

#include <cerrno>

namespace skarnwell {

std::expected<void, int> writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      // Interrupted before any byte was written, so the same data goes again.
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

}  // namespace skarnwell
