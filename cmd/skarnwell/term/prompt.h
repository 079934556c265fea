// Reading a secret from the terminal without echo.
#pragma once

#include <string>

#include "base/errs.h"
#include "term/log.h"

namespace skarnwell {

// Builds the prompt texts; called once at start-up with the invocation path
// exactly as given to the process.
void initPromptTexts(const char* invocationPath);

// Reads one secret from the terminal on standard input.
Result<std::string> PromptPassword(bool noConfirm, bool allowEmpty, Logger& log);

}  // namespace skarnwell
