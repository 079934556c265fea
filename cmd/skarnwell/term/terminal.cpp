/*
 * Asks the kernel for the column count; failure or zero columns gives 80.
 */
#include "term/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace skarnwell {

unsigned terminalWidth(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

}  // namespace skarnwell
