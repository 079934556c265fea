// Parsing the command line into an Args record.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errs.h"
#include "cli/args.h"

namespace skarnwell {

// Why parsing stopped without a usable Args: the help was asked for (text is
// the whole help, to go to standard output) or the command line is unusable
// (text is the parser's message, without line feed).
struct ParseStop {
  bool help = false;
  std::string text;
};

// Reads one environment variable; nullopt when it does not exist.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
EnvLookup processEnv();

// Parses the words after the program name. progName is the base name of the
// invocation path (for the help's usage line); termWidth the terminal width.
// warning, when given, receives the one line (without line feed) that names
// the leftover words the run ignores, or nothing when there are none.
std::expected<Args, ParseStop> parseArgs(const std::vector<std::string>& words,
                                         const EnvLookup& env, std::string_view progName,
                                         unsigned termWidth, std::string* warning = nullptr);

}  // namespace skarnwell
