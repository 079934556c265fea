// Semantic versions: which are valid, and their canonical form.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "version/semver.h"

namespace {

// Canonical fills missing minor and patch numbers with 0, keeps a pre-release and drops build
// metadata. A suffix needs all three numbers before it, so "v1.2" passes but "v1-rc" and
// "v1.2+meta" do not. Leading zeros are refused in the three numbers and in a numeric pre-release
// part such as "01", yet accepted in metadata such as "build.007".
TEST(Semver, Canonical) {
  struct Case {
    const char* text;
    std::optional<std::string> canonical;  // nullopt: invalid
  };
  const Case cases[] = {
      {"v1", "v1.0.0"},
      {"v1.2", "v1.2.0"},
      {"v0.0.0", "v0.0.0"},
      {"v10.20.30", "v10.20.30"},
      {"v1.2.3-rc.1", "v1.2.3-rc.1"},
      {"v1.2.3-0.a-b.x7", "v1.2.3-0.a-b.x7"},
      {"v1.2.3+meta", "v1.2.3"},
      {"v1.2.3-rc.1+build.007", "v1.2.3-rc.1"},
      {"v1.2.3--", "v1.2.3--"},
      {"", std::nullopt},
      {"v", std::nullopt},
      {"1.2.3", std::nullopt},
      {"V1.2.3", std::nullopt},
      {"v01.2.3", std::nullopt},
      {"v1.02.3", std::nullopt},
      {"v1.2.03", std::nullopt},
      {"v1.2.3.4", std::nullopt},
      {"v1.", std::nullopt},
      {"v1.2.", std::nullopt},
      {"v1..3", std::nullopt},
      {"v1-rc", std::nullopt},
      {"v1.2+meta", std::nullopt},
      {"v1.2.3-", std::nullopt},
      {"v1.2.3-01", std::nullopt},
      {"v1.2.3-a..b", std::nullopt},
      {"v1.2.3-a.", std::nullopt},
      {"v1.2.3-a_b", std::nullopt},
      {"v1.2.3+", std::nullopt},
      {"v1.2.3+a+b", std::nullopt},
      {"v1.2.3 ", std::nullopt},
      {"git-4f2a9c1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(version::semver::Canonical(c.text), c.canonical);
    // Both functions must agree: a text is valid exactly when it has a canonical form.
    EXPECT_EQ(version::semver::IsValid(c.text), c.canonical.has_value());
  }
}

}  // namespace
