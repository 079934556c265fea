// The out-file tests' scratch directory, which is also the working directory
// and holds $HOME, and what they look at in it.
#pragma once

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// A user name that no user database holds.
inline constexpr const char* kNoUser = "nosuchuser-skarnwell";

// A scratch directory that is also the working directory and holds $HOME;
// the process's cwd, $HOME and umask are put back afterwards.
class OutFileTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/skarnwell-outfile-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    home_ = dir_ + "/home";
    ASSERT_EQ(mkdir(home_.c_str(), 0700), 0);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    if (const char* h = std::getenv("HOME")) oldHome_ = h;
    setenv("HOME", home_.c_str(), 1);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    oldMask_ = umask(022);
  }
  void TearDown() override {
    umask(oldMask_);
    if (chdir(oldCwd_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldCwd_;
    if (oldHome_) {
      setenv("HOME", oldHome_->c_str(), 1);
    } else {
      unsetenv("HOME");
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  static std::string homeOf(uid_t uid) {
    const passwd* pw = getpwuid(uid);
    return pw != nullptr ? pw->pw_dir : "";
  }
  static mode_t modeOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return 07777;
    return st.st_mode & 07777;
  }
  static struct stat lstatOf(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) st.st_ino = 0;
    return st;
  }
  // The names in a directory, sorted: what a write left there.
  static std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  std::string dir_, home_, oldCwd_;
  std::optional<std::string> oldHome_;
  mode_t oldMask_ = 022;
};
