// The manual page, written in roff from the option table, so that it lists
// exactly the options, variables and defaults that the parser and the help use.
#pragma once

#include <string>
#include <string_view>

#include "base/errs.h"

namespace skarnwell {

// Text made safe for a roff text line: backslashes print as backslashes,
// hyphens as minus signs (\-), and a line that would begin with a control
// character ("." or "'") is guarded with \&.
std::string roffText(std::string_view text);

// The same as one quoted macro argument (double quotes become \(dq).
std::string roffArg(std::string_view text);

// The whole page. version and date (YYYY-MM-DD) go into the title line. Fails
// when an option that the page refers to by field is missing from the table.
Result<std::string> manPage(std::string_view version, std::string_view date);

}  // namespace skarnwell
