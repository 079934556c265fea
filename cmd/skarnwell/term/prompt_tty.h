// Terminal control for the secret prompt: saving and putting back the mode of
// a terminal, and reading one line from it without echo.
#pragma once

#include <termios.h>

#include <string>

#include "base/errs.h"

namespace skarnwell {

// The current mode of the terminal on fd; fails when fd is not a terminal.
Result<termios> saveTerminal(int fd);

// Puts a saved mode back at once.
Status restoreTerminal(int fd, const termios& state);

// Reads one entry from the terminal on fd with echo off (canonical line
// editing, signal keys and CR-to-LF translation on); the previous mode is put
// back after the line. Bytes are read one at a time up to a line feed, which
// is not kept; carriage returns are dropped and a backspace (code 8) removes
// the last kept byte. End of input ends a non-empty entry and fails an empty
// one with the error "EOF".
Result<std::string> readSecretLine(int fd);

}  // namespace skarnwell
