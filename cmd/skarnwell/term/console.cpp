#include "term/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/errnotext.h"
#include "base/writeall.h"
#include "term/progress.h"

namespace skarnwell {
namespace {

// The banners: a word in black on a coloured ground, then one space.
constexpr std::string_view kErrorStyle = "\033[1;30;41m";
constexpr std::string_view kInfoStyle = "\033[1;30;102m";

std::string banner(std::string_view style, std::string_view word) {
  std::string out(styled(style));
  out += word;
  out += styled(kStylePlain);
  out.push_back(' ');
  return out;
}

}  // namespace

std::string_view styled(std::string_view sgr) {
  const char* noColor = std::getenv("NO_COLOR");
  return noColor != nullptr && noColor[0] != '\0' ? std::string_view() : sgr;
}

Status writeOutput(std::string_view s) {
  eraseProgress();
  if (auto ok = writeAll(STDOUT_FILENO, s); !ok && ok.error() != EPIPE) {
    return std::unexpected(sysError("write", "standard output", ok.error()));
  }
  return {};
}

void writeStdout(std::string_view s) {
  (void)writeOutput(s);
}

Status printDocument(std::string_view doc) {
  if (auto ok = writeOutput(doc); !ok) return ok;
  return writeOutput("\n");
}

void PromptErrorStr(std::string_view text) {
  std::string out = banner(kErrorStyle, "ERROR:");
  out += text;
  out.push_back('\n');
  writeStdout(out);
}

void PromptError(const Error& err) {
  PromptErrorStr(err.text);
}

void PromptInfo(std::string_view message) {
  std::string out = banner(kInfoStyle, "INFO:");
  out += message;
  writeStdout(out);
}

}  // namespace skarnwell
