// The terminal the command runs in.
#pragma once

namespace skarnwell {

// Width of the terminal on standard input, or 80.
unsigned terminalWidth();

}  // namespace skarnwell
