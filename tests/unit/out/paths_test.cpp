// The out-file's path: made plain (the dots and doubled slashes taken out),
// its parent folder, and resolved against the home and working directories.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "out/paths.h"
#include "outfiledir.h"

using skarnwell::cleanPath;
using skarnwell::resolvePath;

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

TEST_F(OutFileTest, Resolve) {
  struct Case {
    std::string in, want, err;
  };
  const Case cases[] = {
      {"/abs//x/./y/../out.xml", "/abs/x/out.xml", ""},
      {"out/../lab.xml", dir_ + "/lab.xml", ""},
      {"./a//b/", dir_ + "/a/b", ""},
      {"a/~/b", dir_ + "/a/~/b", ""},
      {"~", home_, ""},
      {"~/", home_, ""},
      {"~/nets/lab.xml", home_ + "/nets/lab.xml", ""},
      {"~//nets/../x", home_ + "/x", ""},
      {"~/../x", dir_ + "/x", ""},
      {"~root", homeOf(0), ""},
      {"~root/lab.xml", cleanPath(homeOf(0) + "/lab.xml"), ""},
      {"", "", "empty path"},
      {std::string("~") + kNoUser + "/x.xml", std::string("~") + kNoUser + "/x.xml",
       std::string("user: unknown user ") + kNoUser},
      {std::string("~") + kNoUser, std::string("~") + kNoUser,
       std::string("user: unknown user ") + kNoUser},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    std::string path = c.in;
    auto ok = resolvePath(path);
    EXPECT_EQ(ok.has_value(), c.err.empty());
    if (!ok) {
      EXPECT_EQ(ok.error().text, c.err);
    }
    EXPECT_EQ(path, c.want);
  }
}

TEST_F(OutFileTest, HomeWithoutHomeVariable) {
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    if (value) {
      setenv("HOME", value, 1);
    } else {
      unsetenv("HOME");
    }
    std::string path = "~/x";
    ASSERT_TRUE(resolvePath(path).has_value()) << "no user database entry for uid " << getuid();
    // The user database's entry of the process's user.
    EXPECT_EQ(path, homeOf(getuid()) + "/x");
  }
}
