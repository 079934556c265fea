// Build information: facts fixed when the program is built.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace version {

// The build settings by key: repoUri, sourceControl, tag, hash, shortHash,
// postTagCommits, dirty, time, user, sudoUser, host.
using Settings = std::map<std::string, std::string>;

struct VersionResult;
// The same as Version from given settings and toolchain version.
VersionResult VersionFrom(const Settings& settings, const std::string& toolchainVersion);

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

  // The one-line version text.
  std::string Short() const { return short_; }
  // The multi-line build report; it ends with Meta.
  std::string Detail() const;
  // The build user, time, host and toolchain lines.
  std::string Meta() const;

 private:
  friend VersionResult VersionFrom(const Settings&, const std::string&);
  std::string short_;
};

struct VersionResult {
  BuildInfo info;
  // Set only when the short text is no valid version and a setting failed
  // to parse; info is complete all the same.
  std::optional<std::string> error;
};

// The eleven settings compiled into the program.
Settings CompiledSettings();
// Gathers the compiled-in settings and the toolchain that built the program.
VersionResult Version();

}  // namespace version
