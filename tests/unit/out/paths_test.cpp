// Paths made plain: the dots and doubled slashes taken out, the parent folder.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "out/paths.h"

using skarnwell::cleanPath;

TEST(Paths, Clean) {
  const std::pair<std::string, std::string> cases[] = {
      {"/", "/"},
      {"//", "/"},
      {"/a//b///c/", "/a/b/c"},
      {"/a/./b/.", "/a/b"},
      {"/a/b/../c", "/a/c"},
      {"/a/b/../../..", "/"},
      {"/../x", "/x"},
      {"/a/~/b", "/a/~/b"},
      {"", "."},
      {"a/..", "."},
      {"../a/../../b", "../../b"},
      {"./a/", "a"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(cleanPath(in), want) << in;
  EXPECT_EQ(skarnwell::parentDir("/a/b/c.xml"), "/a/b");
  EXPECT_EQ(skarnwell::parentDir("/c.xml"), "/");
}
