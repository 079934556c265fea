/*
 * Swaps the owned descriptor, closing the old one unless fd is that same number.
 */
#include "base/fd.h"

#include <unistd.h>

namespace skarnwell {

void Fd::reset(int fd) {
  if (fd_ >= 0 && fd_ != fd) (void)::close(fd_);
  fd_ = fd;
}

}  // namespace skarnwell
