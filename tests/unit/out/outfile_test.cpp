// The out-file's write: its path resolved first, its modes, the replacing of
// the file and the failures.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "out/outfile.h"
#include "out/paths.h"
#include "outfiledir.h"

using skarnwell::OutFileError;
using skarnwell::resolvePath;
using skarnwell::writeOutFile;
using Step = OutFileError::Step;

TEST_F(OutFileTest, ResolveWithoutWorkingDirectory) {
  const std::string gone = dir_ + "/gone";
  ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
  ASSERT_EQ(chdir(gone.c_str()), 0);
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  std::string path = "rel.xml";
  auto ok = resolvePath(path);
  ASSERT_FALSE(ok.has_value());
  EXPECT_EQ(ok.error().text, "getcwd: no such file or directory");
  EXPECT_EQ(path, "");
  path = "/abs.xml";  // needs no working directory
  EXPECT_TRUE(resolvePath(path).has_value());
  auto w = writeOutFile("rel.xml", "doc");
  ASSERT_FALSE(w.has_value());
  EXPECT_EQ(w.error().step, Step::Resolve);
  EXPECT_EQ(w.error().value, "");
}

TEST_F(OutFileTest, WritesWithModesUnderUmask) {
  struct Case {
    mode_t mask;
    std::string outFile, resolved;
    std::vector<std::string> newDirs;
    mode_t fileMode, dirMode;
  };
  const Case cases[] = {
      {022, "~/nets/lab.xml", home_ + "/nets/lab.xml", {home_ + "/nets"}, 0640, 0750},
      {022, "out/../lab.xml", dir_ + "/lab.xml", {}, 0640, 0750},
      {027,
       dir_ + "/a/b/c/x.xml",
       dir_ + "/a/b/c/x.xml",
       {dir_ + "/a", dir_ + "/a/b", dir_ + "/a/b/c"},
       0640,
       0750},
      {077, "d1/d2/x.xml", dir_ + "/d1/d2/x.xml", {dir_ + "/d1", dir_ + "/d1/d2"}, 0600, 0700},
      {0, "z/x.xml", dir_ + "/z/x.xml", {dir_ + "/z"}, 0640, 0750},
  };
  const std::string doc = "<network>\n  <name>n</name>\n</network>";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outFile);
    umask(c.mask);
    auto ok = writeOutFile(c.outFile, doc);
    ASSERT_TRUE(ok.has_value()) << ok.error().err.text;
    EXPECT_EQ(*ok, c.resolved);
    EXPECT_EQ(contentOf(c.resolved), doc);  // no line feed added
    EXPECT_EQ(modeOf(c.resolved), c.fileMode);
    for (const auto& d : c.newDirs) EXPECT_EQ(modeOf(d), c.dirMode) << d;
  }
  EXPECT_EQ(modeOf(home_), 0700u);  // existing directories are left alone
}

TEST_F(OutFileTest, OverwriteKeepsMode) {
  const std::string path = dir_ + "/existing.xml";
  { std::ofstream(path) << "an older and much longer document\n"; }
  ASSERT_EQ(chmod(path.c_str(), 0604), 0);
  ASSERT_TRUE(writeOutFile(path, "<network />").has_value());
  EXPECT_EQ(contentOf(path), "<network />");
  EXPECT_EQ(modeOf(path), 0604u);
}

TEST_F(OutFileTest, Failures) {
  const std::string file = dir_ + "/plain";
  { std::ofstream(file) << "x"; }
  struct Case {
    std::string outFile;
    Step step;
    std::string value, err;
    bool errIsPrefix = false;  // the errno part depends on the host
  };
  const std::string noUser = std::string("~") + kNoUser + "/x.xml";
  const Case cases[] = {
      {"", Step::Resolve, "", "empty path"},
      {noUser, Step::Resolve, noUser, std::string("user: unknown user ") + kNoUser},
      {dir_, Step::Write, dir_, "open " + dir_ + ": is a directory"},
      {"~root", Step::Write, homeOf(0), "open " + homeOf(0) + ": is a directory"},
      {file + "/x.xml", Step::EnsureDir, file, "mkdir " + file + ": not a directory"},
      {file + "/sub/x.xml", Step::EnsureDir, file + "/sub", "mkdir " + file + ": not a directory"},
      {"/dev/full", Step::Write, "/dev/full", "write /dev/full: no space left on device"},
      {"/proc/skarnwell.xml", Step::Write, "/proc/skarnwell.xml",
       "create temporary file for /proc/skarnwell.xml: no such file or directory"},
      {"/sys/skarnwell/x.xml", Step::EnsureDir, "/sys/skarnwell", "mkdir /sys/skarnwell: ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outFile);
    auto ok = writeOutFile(c.outFile, "doc");
    ASSERT_FALSE(ok.has_value());
    EXPECT_EQ(ok.error().step, c.step);
    EXPECT_EQ(ok.error().value, c.value);
    if (c.errIsPrefix) {
      EXPECT_TRUE(ok.error().err.text.starts_with(c.err)) << ok.error().err.text;
    } else {
      EXPECT_EQ(ok.error().err.text, c.err);
    }
  }
  EXPECT_EQ(contentOf(file), "x");
  EXPECT_FALSE(std::filesystem::exists(home_ + "/x.xml"));
}

// An existing file is replaced by a new one, never rewritten in place: it
// keeps its permission bits and, where the process may, owner and group; a
// symbolic link keeps pointing at the replaced file; nothing else is left.
TEST_F(OutFileTest, ReplacesTheExistingFile) {
  struct Case {
    const char* what;
    bool viaLink;
    mode_t mode;
  };
  const Case cases[] = {
      {"plain file", false, 0604},
      {"owner-only file", false, 0600},
      {"file behind a symbolic link", true, 0660},
  };
  const bool root = geteuid() == 0;
  const uid_t uid = root ? 4242 : geteuid();
  const gid_t gid = root ? 4243 : getegid();
  const std::string doc = "<network>\n  <name>new</name>\n</network>";
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string sub = dir_ + "/r" + std::to_string(n++);
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    const std::string real = sub + "/net.xml";
    { std::ofstream(real) << "an older and much longer document\n"; }
    ASSERT_EQ(chmod(real.c_str(), c.mode), 0);
    ASSERT_EQ(chown(real.c_str(), uid, gid), 0);
    const ino_t before = lstatOf(real).st_ino;
    const std::string link = home_ + "/link" + std::to_string(n) + ".xml";
    if (c.viaLink) {
      ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    }

    auto ok = writeOutFile(c.viaLink ? link : real, doc);
    ASSERT_TRUE(ok.has_value()) << ok.error().err.text;

    const struct stat st = lstatOf(real);
    EXPECT_EQ(contentOf(real), doc);
    EXPECT_NE(st.st_ino, before);  // a new file took the old one's place
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(st.st_uid, uid);
    EXPECT_EQ(st.st_gid, gid);
    EXPECT_EQ(namesIn(sub), std::vector<std::string>{"net.xml"});
    if (c.viaLink) {
      EXPECT_TRUE(S_ISLNK(lstatOf(link).st_mode));
      EXPECT_EQ(std::filesystem::read_symlink(link), real);
    }
  }
}

// A link to a file that does not exist yet gets that file; a device is
// written in place and stays a device.
TEST_F(OutFileTest, DanglingLinkAndDeviceAreWrittenThrough) {
  const std::string target = dir_ + "/made.xml";
  const std::string link = dir_ + "/dangling.xml";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ASSERT_TRUE(writeOutFile(link, "<network />").has_value());
  EXPECT_TRUE(S_ISLNK(lstatOf(link).st_mode));
  EXPECT_EQ(contentOf(target), "<network />");
  EXPECT_EQ(modeOf(target), 0640u);

  ASSERT_TRUE(writeOutFile("/dev/null", "<network />").has_value());
  EXPECT_TRUE(S_ISCHR(lstatOf("/dev/null").st_mode));
  EXPECT_TRUE(std::ranges::none_of(
      namesIn("/dev"), [](const std::string& name) { return name.starts_with(".null."); }));
}

// A write that fails part-way leaves the previous definition (or no file at
// all) and no temporary file. The file size limit makes the write fail after
// a few bytes on any file system, for any user.
TEST_F(OutFileTest, FailedWriteKeepsThePreviousFile) {
  struct Case {
    const char* what;
    std::optional<std::string> old;  // nullopt: no file before
    bool readOnlyDir;
    std::string err;
  };
  const Case cases[] = {
      {"existing file, file size limit", "<network>old</network>", false, "file too large"},
      {"new file, file size limit", std::nullopt, false, "file too large"},
      {"existing file, read-only directory", "<network>old</network>", true, "permission denied"},
  };
  const std::string doc(4096, 'x');
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.readOnlyDir && geteuid() == 0) continue;  // root writes there all the same
    const std::string sub = dir_ + "/f" + std::to_string(n++);
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    const std::string path = sub + "/net.xml";
    if (c.old) std::ofstream(path) << *c.old;
    if (c.readOnlyDir) {
      ASSERT_EQ(chmod(sub.c_str(), 0555), 0);
    }

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (!c.readOnlyDir) {
      rlimit small = saved;
      small.rlim_cur = 64;
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    auto ok = writeOutFile(path, doc);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    chmod(sub.c_str(), 0755);

    ASSERT_FALSE(ok.has_value());
    EXPECT_EQ(ok.error().step, Step::Write);
    EXPECT_EQ(ok.error().value, path);
    EXPECT_TRUE(ok.error().err.text.ends_with(path + ": " + c.err)) << ok.error().err.text;
    if (c.old) {
      EXPECT_EQ(contentOf(path), *c.old);
      EXPECT_EQ(namesIn(sub), std::vector<std::string>{"net.xml"});
    } else {
      EXPECT_EQ(namesIn(sub), std::vector<std::string>{});
    }
  }
}
