// The run flow: one pass through the steps of a run; the only place that ends
// the process and picks its exit status.
#pragma once

#include <string>
#include <vector>

#include "args.h"

namespace skarnwell {

enum ExitCode : int {
  kExitOk = 0,
  kExitPrompt = 1,
  kExitUsage = 2,
  kExitNetBox = 3,
  kExitRender = 4,
  kExitLibvirt = 5,
  kExitOutFile = 6,
};

// Runs the command with the process's arguments; returns the exit status of
// a run that ends normally (fatal errors end the process themselves).
int run(int argc, char** argv);

// Ends a run that ran out of memory (from any thread) through the fatal
// report of the step it was in, with that step's exit status.
[[noreturn]] void outOfMemory();

// The multi-line dump of the options for the debug log; the token is withheld.
std::string dumpArgs(const Args& args);

}  // namespace skarnwell
