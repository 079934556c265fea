/*
 * Builds a package version from the tag, commit count and commit id: fromTag rewrites and checks
 * the tag, and its empty result selects the 0.0.0 fallback.
 */
#include "cli/pkgversion.h"

#include <fmt/format.h>

#include <algorithm>

#include "version/chars.h"

namespace skarnwell {
namespace {

// The tag as an upstream Debian version, or empty when it cannot be one.
std::string fromTag(std::string_view tag) {
  if (tag.size() > 1 && tag[0] == 'v' && version::IsDigit(tag[1])) {
    tag.remove_prefix(1);
  }
  std::string out(tag);
  std::replace(out.begin(), out.end(), '-', '~');
  auto allowed = [](char c) {
    return version::IsAlpha(c) || version::IsDigit(c) || c == '.' || c == '+' || c == '~';
  };
  // A tag like v_1 keeps its v and fails here, as does 1.0_2 for its underscore.
  if (out.empty() || !version::IsDigit(out[0]) || !std::all_of(out.begin(), out.end(), allowed)) {
    return {};
  }
  return out;
}

}  // namespace

std::string packageVersion(const version::BuildInfo& info) {
  const std::string base = fromTag(info.TagVersion);
  if (base.empty()) {
    return info.CommitId.empty() ? std::string("0.0.0") : "0.0.0+git" + info.CommitId;
  }
  if (info.PostTagCommits == 0) return base;
  // Tag v1.2-rc1, 3 commits on at id ab12, gives 1.2~rc1+git3.ab12.
  std::string out = fmt::format("{}+git{}", base, info.PostTagCommits);
  if (!info.CommitId.empty()) out += "." + info.CommitId;
  return out;
}

}  // namespace skarnwell
