/*
 * Renders a BuildInfo as a multi-line report. Detail starts with the short text, describes the
 * commit and the version, and appends Meta, which can also be used alone.
 */
#include "version/types.h"

#include <fmt/format.h>

#include "version/consts.h"
#include "version/utctime.h"

namespace version {

std::string BuildInfo::Detail() const {
  std::string out = fmt::format("{}\n\n", short_);
  out += fmt::format("====\nSource Control: {}\nRepo URI: {}\n", SourceControl, RepoURI);
  // Without a tag, the full hash identifies the build; with commits after the tag, the tag is only
  // a base and the hash is added.
  if (TagVersion.empty()) {
    out += fmt::format("Version: (Unversioned)\nCommit Hash: {}\n", CommitHash);
  } else if (PostTagCommits > 0) {
    out += fmt::format("Version Base: {}\nCommit Hash: {}\n", TagVersion, CommitHash);
  } else {
    out += fmt::format("Version: {}\n", TagVersion);
  }
  // An untagged build names its short commit id here instead.
  out += fmt::format("# of Commits Since {}: {}\n", TagVersion.empty() ? CommitId : TagVersion,
                     PostTagCommits);
  out += Dirty ? "Uncommitted/Unstaged Changes: yes (dirty/monkeypatched build)\n"
               : "Uncommitted/Unstaged Changes: no (clean build)\n";
  if (!TagVersion.empty()) {
    out += fmt::format("====\nMajor: {}\nMinor: {}\nPatch: {}\n", Major, Minor, Patch);
  }
  out += "====\n";
  return out + Meta();
}

std::string BuildInfo::Meta() const {
  std::string out;
  // Two user lines appear only when the names differ: real user "dev" and build user "root" show
  // both, while an empty or equal real user leaves one line.
  if (!RealBuildUser.empty() && RealBuildUser != BuildUser) {
    out = fmt::format("Real Build User: {}\nSudo Build User: {}\n", RealBuildUser, BuildUser);
  } else {
    out = fmt::format("Build User: {}\n", BuildUser);
  }
  out += fmt::format("Build Time: {}\nBuild Host: {}\n", FormatUTC(BuildTime), BuildHost);
  out += fmt::format("{} Version: {}\n", kToolchainName, ToolchainVersion);
  return out;
}

}  // namespace version
