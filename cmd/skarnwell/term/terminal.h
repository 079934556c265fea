// The terminal the command runs in.
#pragma once

namespace skarnwell {

// Width of the terminal on fd (standard input unless told), or 80.
unsigned terminalWidth(int fd = 0);

}  // namespace skarnwell
