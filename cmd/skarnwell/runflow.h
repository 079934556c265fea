// The run flow: one pass through the steps of a run; the only place that
// reports a fatal error and picks the exit status.
#pragma once

namespace skarnwell {

// Runs the command with the process's arguments and gives its exit status.
int run(int argc, char** argv);

}  // namespace skarnwell
