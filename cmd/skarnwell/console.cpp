#include "console.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "paths.h"

namespace skarnwell {

Status writeOutput(std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, s.data(), s.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EPIPE) return {};
      return std::unexpected(sysError("write", "standard output", errno));
    }
    s.remove_prefix(static_cast<size_t>(n));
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

void PromptInfo(std::string_view message) {
  std::string out(kInfoBanner);
  out += message;
  writeStdout(out);
}

}  // namespace skarnwell
