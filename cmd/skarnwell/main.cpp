#include <csignal>

#include "runflow.h"
#include "term/prompt.h"

int main(int argc, char** argv) {
  // Output nobody reads is not fatal: a write to a closed pipe fails with
  // EPIPE, which the writers ignore, instead of killing the process.
  std::signal(SIGPIPE, SIG_IGN);
  skarnwell::initPromptTexts(argc > 0 && argv[0] != nullptr ? argv[0] : "");
  return skarnwell::run(argc, argv);
}
