/*
 * Writes messages to standard output through writeOutput, which erases the progress display first;
 * the banner functions join each message into one string for a single call.
 */
#include "console.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "paths.h"
#include "progress.h"
#include "writeall.h"

namespace skarnwell {

Status writeOutput(std::string_view s) {
  eraseProgress();
  // A reader that closed the pipe early (EPIPE) counts as success.
  if (auto ok = writeAll(STDOUT_FILENO, s); !ok && ok.error() != EPIPE) {
    return std::unexpected(sysError("write", "standard output", ok.error()));
  }
  return {};
}

void writeStdout(std::string_view s) {
  (void)writeOutput(s);
}

void PromptErrorStr(std::string_view text) {
  std::string out;
  out.reserve(kErrorBanner.size() + text.size() + 1);
  out += kErrorBanner;
  out += text;
  out.push_back('\n');
  writeStdout(out);
}

void PromptError(const Error& err) {
  PromptErrorStr(err.text);
}

// Adds no line feed, unlike PromptErrorStr.
void PromptInfo(std::string_view message) {
  std::string out(kInfoBanner);
  out += message;
  writeStdout(out);
}

}  // namespace skarnwell
