/*
 * Turns a terminal's echo off, collects one line byte by byte, then puts the saved mode back. The
 * same setter, restoreTerminal, applies both the quiet mode and the saved one.
 */
#include "term/prompt_tty.h"

#include <unistd.h>

#include <cerrno>

#include "base/errnotext.h"

namespace skarnwell {

Result<termios> saveTerminal(int fd) {
  termios state{};
  if (::tcgetattr(fd, &state) != 0) return fail(errnoText(errno));
  return state;
}

Status restoreTerminal(int fd, const termios& state) {
  // A signal can interrupt the call before the mode is set, so EINTR means another try.
  while (::tcsetattr(fd, TCSANOW, &state) != 0) {
    if (errno != EINTR) return fail(errnoText(errno));
  }
  return {};
}

namespace {

Result<std::string> readLineBytes(int fd) {
  std::string line;
  for (;;) {
    char c = 0;
    ssize_t n = ::read(fd, &c, 1);
    if (n == 1) {
      switch (c) {
        case '\b':
          if (!line.empty()) line.pop_back();
          break;
        case '\n':
          return line;
        case '\r':
          break;
        default:
          line.push_back(c);
      }
      continue;
    }
    if (n == 0) {
      // Input "ab" without a line feed still yields "ab"; only an empty entry fails.
      if (!line.empty()) return line;
      return fail("EOF");
    }
    if (errno != EINTR) return fail(errnoText(errno));
  }
}

}  // namespace

Result<std::string> readSecretLine(int fd) {
  auto previous = saveTerminal(fd);
  if (!previous) return std::unexpected(previous.error());
  termios quiet = *previous;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  quiet.c_lflag |= ICANON | ISIG;
  quiet.c_iflag |= ICRNL;
  if (auto ok = restoreTerminal(fd, quiet); !ok) return std::unexpected(ok.error());
  // The result, even a failure, is held until the previous mode is back.
  auto line = readLineBytes(fd);
  (void)restoreTerminal(fd, *previous);
  return line;
}

}  // namespace skarnwell
