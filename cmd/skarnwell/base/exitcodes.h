// The exit statuses of the command, one per stage that can end a run, and
// what each means (the manual page's EXIT STATUS section).
#pragma once

#include <string_view>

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

struct ExitMeaning {
  ExitCode code;
  std::string_view meaning;
};

// Every exit status with its meaning, in order.
inline constexpr ExitMeaning kExitMeanings[] = {
    {kExitOk,
     "Success: the version, help, a listing, or the definition printed, written or imported."},
    {kExitPrompt, "Reading the NetBox token at the prompt failed or was cancelled."},
    {kExitUsage,
     "The command line, the build information, the diagnostic log or the option values are "
     "unusable."},
    {kExitNetBox, "A NetBox request failed, or the site or tenant was not found."},
    {kExitRender, "Rendering the network definition failed."},
    {kExitLibvirt,
     "Connecting to libvirt or importing the network failed, or the network did not start."},
    {kExitOutFile,
     "Resolving the out-file path, creating its directory or writing it failed, or standard "
     "output did not take the definition or a listing (a reader that has gone away, as with a "
     "pipe into head, is not a failure)."},
};

}  // namespace skarnwell
