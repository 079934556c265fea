// The options as the debug log shows them.
#pragma once

#include <string>

#include "cli/args.h"

namespace skarnwell {

// The multi-line dump of the options for the debug log; the token is withheld.
std::string dumpArgs(const Args& args);

}  // namespace skarnwell
