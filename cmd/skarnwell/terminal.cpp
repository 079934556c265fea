/*
 * Takes the width from standard input; without a usable size it is 80.
 */
#include "terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace skarnwell {

unsigned terminalWidth() {
  winsize ws{};
  if (::ioctl(STDIN_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

}  // namespace skarnwell
