// skarnwell-docgen: writes what the build derives from the option table and
// the build information, for installing and packaging.
//
//   skarnwell-docgen man FILE              the manual page skarnwell.1
//   skarnwell-docgen package-version FILE  the Debian package version
//
// FILE "-" is standard output. Exit status 0, or 1 with a message.
#include <fmt/format.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "manpage.h"
#include "pkgversion.h"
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

bool writeAll(const std::string& path, const std::string& text) {
  std::FILE* f = path == "-" ? stdout : std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = (f == stdout ? std::fflush(f) : std::fclose(f)) == 0 && ok;
  return ok;
}

int usage() {
  std::fputs("usage: skarnwell-docgen man|package-version FILE\n", stderr);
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
  } else if (what == "package-version") {
    text = skarnwell::packageVersion(info) + "\n";
  } else {
    return usage();
  }
  if (!writeAll(path, text)) {
    fmt::print(stderr, "skarnwell-docgen: cannot write {}\n", path);
    return 1;
  }
  return 0;
}
