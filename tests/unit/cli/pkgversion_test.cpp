// The Debian package version, from the build information.
#include <gtest/gtest.h>

#include <cstdint>

#include "cli/pkgversion.h"

namespace {

// The leading v is dropped and the hyphen before a pre-release becomes a tilde. Commits after the
// tag add their count and the commit. A tag without a usable version gives 0.0.0 with the commit
// alone: "release_one" loses its count of 3.
TEST(PackageVersion, FromTheBuildInformation) {
  struct Case {
    const char* tag;
    uint64_t since;
    const char* commit;
    const char* want;
  };
  const Case cases[] = {
      {"v3.1.4", 0, "4f2a9c1", "3.1.4"},
      {"v3.1.4", 2, "4f2a9c1", "3.1.4+git2.4f2a9c1"},
      {"3.1.4", 0, "4f2a9c1", "3.1.4"},
      {"v2.0.0-rc.1", 0, "4f2a9c1", "2.0.0~rc.1"},  // sorts before 2.0.0
      {"", 0, "4f2a9c1", "0.0.0+git4f2a9c1"},
      {"", 0, "", "0.0.0"},  // built outside git
      {"release_one", 3, "4f2a9c1", "0.0.0+git4f2a9c1"},
      {"v", 0, "4f2a9c1", "0.0.0+git4f2a9c1"},
  };
  for (const Case& c : cases) {
    version::BuildInfo info;
    info.TagVersion = c.tag;
    info.PostTagCommits = c.since;
    info.CommitId = c.commit;
    EXPECT_EQ(skarnwell::packageVersion(info), c.want) << c.tag << " " << c.since;
  }
}

}  // namespace
