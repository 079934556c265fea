// Placeholder until the terminal prompt lands.
#include "prompt.h"

namespace skarnwell {

void initPromptTexts(const char*) {}

Result<std::string> PromptPassword(bool, bool, Logger&) {
  return fail("the token prompt is not available in this build");
}

}  // namespace skarnwell
