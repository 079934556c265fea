/*
 * Passes a yes/no value as one byte through a pipe; open must succeed before send or receive is
 * used.
 */
#include "term/prompt_queue.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/errnotext.h"
#include "base/writeall.h"

namespace skarnwell {

Status FlagPipe::open() {
  int fds[2] = {-1, -1};
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(errnoText(errno));
  read_.reset(fds[0]);
  write_.reset(fds[1]);
  return {};
}

void FlagPipe::send(bool v) {
  const char b = v ? 1 : 0;
  (void)writeAll(write_.get(), std::string_view(&b, 1));
}

bool FlagPipe::receive() {
  char b = 0;
  ssize_t n;
  while ((n = ::read(read_.get(), &b, 1)) < 0 && errno == EINTR) {
  }
  // End of input or a failed read counts as no.
  return n == 1 && b != 0;
}

}  // namespace skarnwell
