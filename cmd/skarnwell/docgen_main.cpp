// skarnwell-docgen: writes what the build derives from the option table and
// the build information, for installing and packaging.
//
//   skarnwell-docgen man FILE              the manual page skarnwell.1
//   skarnwell-docgen zsh FILE              the zsh completion _skarnwell
//   skarnwell-docgen fish FILE             the fish completion skarnwell.fish
//   skarnwell-docgen package-version FILE  the Debian package version
//
// FILE "-" is standard output. Exit status 0, or 1 with a message.
#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "base/fd.h"
#include "base/writeall.h"
#include "cli/compscript.h"
#include "cli/manpage.h"
#include "cli/pkgversion.h"
#include "version/types.h"

namespace {

// The build day as YYYY-MM-DD, or empty when the build time is unknown.
std::string buildDate(const version::BuildInfo& info) {
  if (!info.BuildTime) return {};
  const std::time_t t = static_cast<std::time_t>(*info.BuildTime);
  std::tm tm{};
  if (gmtime_r(&t, &tm) == nullptr) return {};
  return fmt::format("{:04}-{:02}-{:02}", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

bool writeText(const std::string& path, std::string_view text) {
  if (path == "-") return skarnwell::writeAll(STDOUT_FILENO, text).has_value();
  skarnwell::Fd f(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!f) return false;
  const bool written = skarnwell::writeAll(f.get(), text).has_value();
  return ::close(f.release()) == 0 && written;
}

int usage() {
  std::fputs("usage: skarnwell-docgen man|zsh|fish|package-version FILE\n", stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return usage();
  const std::string_view what = argv[1];
  const std::string path = argv[2];
  const version::BuildInfo info = version::Version().info;

  std::string text;
  if (what == "man") {
    auto page = skarnwell::manPage(skarnwell::packageVersion(info), buildDate(info));
    if (!page) {
      fmt::print(stderr, "skarnwell-docgen: {}\n", page.error().text);
      return 1;
    }
    text = std::move(*page);
  } else if (what == "zsh") {
    text = skarnwell::zshCompletion();
  } else if (what == "fish") {
    text = skarnwell::fishCompletion();
  } else if (what == "package-version") {
    text = skarnwell::packageVersion(info) + "\n";
  } else {
    return usage();
  }
  if (!writeText(path, text)) {
    fmt::print(stderr, "skarnwell-docgen: cannot write {}\n", path);
    return 1;
  }
  return 0;
}
