#include "version/types.h"

#include <fmt/format.h>

#include <regex>
#include <string_view>

#include "version/chars.h"
#include "version/consts.h"
#include "version/parseint.h"
#include "version/semver.h"
#include "version/vars.h"

namespace version {
namespace {

// Compiled once, when the program starts.
const std::regex kPatchReIsolated(kPatchPattern);

// A missing key reads the same as an empty value.
std::string setting(const Settings& s, const char* key) {
  auto it = s.find(key);
  return it == s.end() ? std::string() : it->second;
}

// The value of key when present and not blank after trimming white space.
const std::string* nonBlank(const Settings& s, const char* key) {
  auto it = s.find(key);
  // The pointer refers into s and lives only as long as that entry. The text keeps its surrounding
  // blanks, which ParseInt64 refuses.
  return it == s.end() || IsBlank(it->second) ? nullptr : &it->second;
}

// A version number part; 0 when it does not parse.
uint64_t numberOrZero(std::string_view digits) {
  // Canonical checks the form of a number but not its size, so a part above INT64_MAX gets this
  // far and becomes 0.
  auto n = ParseInt64(digits, 0);
  return n ? static_cast<uint64_t>(*n) : 0;
}

// Composes the short text and fills Pre and Build on the way. Tag "v1.2.3" with 4 later commits,
// short hash "abc1234" and local changes gives "v1.2.3-abc1234+4.dirty"; the same tag with changes
// only gives "v1.2.3+0.dirty".
std::string shortText(BuildInfo& b) {
  std::string s = b.TagVersion.empty() ? b.SourceControl : b.TagVersion;
  if (b.TagVersion.empty()) {
    b.Pre = b.CommitHash;
    s += "-" + b.Pre;
  } else if (b.PostTagCommits > 0) {
    b.Pre = b.CommitId;
    s += "-" + b.Pre;
  }
  if (b.PostTagCommits > 0 || b.Dirty) {
    b.Build = fmt::format("{}{}", b.PostTagCommits, b.Dirty ? ".dirty" : "");
    s += "+" + b.Build;
  }
  return s;
}

// Sets Major, Minor and Patch from a canonical version "vX.Y.Z[-pre]".
void setNumbers(BuildInfo& b, std::string_view canonical) {
  const size_t dot1 = canonical.find('.');
  const size_t dot2 = canonical.find('.', dot1 + 1);
  b.Major = numberOrZero(canonical.substr(1, dot1 - 1));
  b.Minor = numberOrZero(canonical.substr(dot1 + 1, dot2 - dot1 - 1));
  const std::string third(canonical.substr(dot2 + 1, canonical.find('.', dot2 + 1) - dot2 - 1));
  std::smatch m;
  if (std::regex_match(third, m, kPatchReIsolated)) b.Patch = numberOrZero(m.str(1));
}

}  // namespace

VersionResult VersionFrom(const Settings& settings, const std::string& toolchainVersion) {
  VersionResult r;
  BuildInfo& b = r.info;
  b.SourceControl = setting(settings, kKeySourceControl);
  b.RepoURI = setting(settings, kKeyRepoURI);
  b.TagVersion = setting(settings, kKeyTag);
  b.CommitHash = setting(settings, kKeyHash);
  b.CommitId = setting(settings, kKeyShortHash);
  b.BuildUser = setting(settings, kKeyUser);
  b.RealBuildUser = setting(settings, kKeySudoUser);
  b.BuildHost = setting(settings, kKeyHost);
  b.ToolchainVersion = toolchainVersion;

  // The commit count is never negative; a negative one is out of range.
  std::optional<std::string> pending;
  if (const std::string* text = nonBlank(settings, kKeyPostTagCommits)) {
    auto n = ParseInt64(*text, 0);
    if (n) {
      b.PostTagCommits = static_cast<uint64_t>(*n);
    } else {
      pending = n.error();
    }
  }
  if (const std::string* text = nonBlank(settings, kKeyTime)) {
    auto t = ParseInt64(*text);
    if (t) {
      b.BuildTime = *t;
      pending.reset();
    } else {
      pending = t.error();
    }
  }
  b.Dirty = setting(settings, kKeyDirty) == "1";

  // Needs the tag, hashes, commit count and dirty flag set above.
  b.short_ = shortText(b);
  if (auto canonical = semver::Canonical(b.short_)) {
    setNumbers(b, *canonical);
  } else {
    r.error = std::move(pending);
  }
  return r;
}

Settings CompiledSettings() {
  // std::string does not convert implicitly from a string_view, so each text is copied explicitly.
  auto text = [](std::string_view v) { return std::string(v); };
  return {
      {kKeyRepoURI, text(vars::repoUri)},
      {kKeySourceControl, text(vars::sourceControl)},
      {kKeyTag, text(vars::version)},
      {kKeyHash, text(vars::commitHash)},
      {kKeyShortHash, text(vars::commitShort)},
      {kKeyPostTagCommits, text(vars::numCommitsAfterTag)},
      {kKeyDirty, text(vars::isDirty)},
      {kKeyTime, text(vars::buildTime)},
      {kKeyUser, text(vars::buildUser)},
      {kKeySudoUser, text(vars::buildSudoUser)},
      {kKeyHost, text(vars::buildHost)},
  };
}

VersionResult Version() {
  return VersionFrom(CompiledSettings(), std::string(kToolchainVersion));
}

}  // namespace version
