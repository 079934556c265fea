// Build information: facts fixed when the program is built.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <string>

namespace version {

// The build settings by key: repoUri, sourceControl, tag, hash, shortHash,
// postTagCommits, dirty, time, user, sudoUser, host.
using Settings = std::map<std::string, std::string>;

struct BuildInfo {
  std::string RepoURI;
  std::string ToolchainVersion;
  std::string TagVersion;
  uint64_t PostTagCommits = 0;
  std::string CommitHash;
  std::string CommitId;
  std::string BuildUser;
  std::string RealBuildUser;
  // Seconds since 1970-01-01 UTC; nullopt is the zero point in time (year 1).
  std::optional<int64_t> BuildTime;
  std::string BuildHost;
  bool Dirty = false;
  std::string SourceControl;
  uint64_t Major = 0;
  uint64_t Minor = 0;
  uint64_t Patch = 0;
  std::string Pre;
  std::string Build;

  std::string Short() const { return short_; }
  std::string Detail() const;
  std::string Meta() const;

 private:
  friend struct VersionResult VersionFrom(const Settings&, const std::string&);
  Settings raw;
  std::string short_;
};

struct VersionResult {
  BuildInfo info;
  std::optional<std::string> error;
};

// Gathers the compiled-in settings.
VersionResult Version();
// The same from given settings and toolchain version (for tests).
VersionResult VersionFrom(const Settings& settings, const std::string& toolchainVersion);

}  // namespace version
