/*
 * Passes yes/no flags through a close-on-exec pipe, one byte each, repeating calls that a signal
 * interrupts.
 */
#include "prompt_queue.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "prompt_tty.h"

namespace skarnwell {

FlagPipe::~FlagPipe() {
  for (int fd : fds_) {
    if (fd >= 0) ::close(fd);
  }
}

Status FlagPipe::open() {
  if (::pipe2(fds_, O_CLOEXEC) != 0) return fail(errnoText(errno));
  return {};
}

void FlagPipe::send(bool v) {
  char b = v ? 1 : 0;
  while (::write(fds_[1], &b, 1) < 0 && errno == EINTR) {
  }
}

bool FlagPipe::receive() {
  char b = 0;
  ssize_t n;
  while ((n = ::read(fds_[0], &b, 1)) < 0 && errno == EINTR) {
  }
  // End of file and a failed read both count as false.
  return n == 1 && b != 0;
}

}  // namespace skarnwell
