// The exit statuses of the command, one per stage that can end a run.
#pragma once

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

}  // namespace skarnwell
