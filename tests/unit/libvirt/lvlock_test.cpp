// The import lock: its file name, the folders it trusts, and the wait.
#include "libvirt/lvlock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using skarnwell::lockFileName;
using skarnwell::lockImport;
using skarnwell::LockRequest;

TEST(LvLock, FileNameIsSafeAndKeyed) {
  struct Case {
    std::string uri, name, file;
  };
  // The readable part keeps letters, dashes and underscores, while dots and slashes turn into
  // underscores: the six characters of "../../" become six underscores, and the slash before
  // "passwd" one more. The 16 hex digits depend on the key, and if they changed, an older and a
  // newer build would lock different files for the same network.
  const Case cases[] = {
      {"qemu:///system", "Lab-East_Cloud", "Lab-East_Cloud-f92238af814b6f46.lock"},
      {"qemu:///system", "../../etc/passwd", "______etc_passwd-ece03d20f9a20f80.lock"},
  };
  for (const Case& c : cases) EXPECT_EQ(lockFileName(c.uri, c.name), c.file);

  // Whatever the name holds: no "/", no leading ".", not too long; and every
  // key its own file (the URI and the name kept apart).
  const std::vector<std::pair<std::string, std::string>> keys = {
      {"qemu:///system", "a"},
      {"qemu:///session", "a"},
      {"qemu:///system", "b"},
      {"ab", "c"},
      {"a", "bc"},
      {"qemu:///system", ""},
      {"qemu:///system", "."},
      {"qemu:///system", ".."},
      {"qemu:///system", "a/b"},
      {"qemu:///system", "a_b"},
      {"x", std::string(1000, '/')},
      {"x", std::string("nul\0byte", 8)},
      {"x", "\xe2\x80\xae\n\t"},
  };
  // Names made so far, so that each new one is checked against those before it. "a/b" and "a_b"
  // share the readable part "a_b", so only the hex digits keep them apart.
  std::vector<std::string> seen;
  for (const auto& [uri, name] : keys) {
    const std::string file = lockFileName(uri, name);
    SCOPED_TRACE(file);
    EXPECT_EQ(file.find('/'), std::string::npos);
    EXPECT_NE(file.front(), '.');
    // 64 characters from the name, a dash, 16 hex digits and the 5 of ".lock" give at most 86, so
    // the name of 1000 slashes has to be cut.
    EXPECT_LE(file.size(), 64u + 1 + 16 + 5);
    EXPECT_TRUE(file.ends_with(".lock"));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), file), 0);
    seen.push_back(file);
  }
}

// Gives each test a fresh folder under /tmp, so that planted files and held locks cannot meet
// those of another test or run.
class LockDirs : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/skarnwell-lvlock-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    log_ = std::make_unique<skarnwell::Logger>(skarnwell::Logger::setup(false, "Skarnwell"));
  }
  void TearDown() override { fs::remove_all(root_); }

  // Tries the folders in the order given, under one fixed key. The default wait is zero, so a lock
  // that is already held is refused instead of waited for.
  skarnwell::Result<skarnwell::ImportLock> take(const std::vector<std::string>& dirs,
                                                std::chrono::milliseconds wait = {}) {
    return lockImport(dirs, LockRequest{"qemu:///system", "qemu:///system", "net", wait}, *log_);
  }
  // Must use the same URI and name as take(), or the expected paths no longer match.
  std::string file(const std::string& dir) const {
    return dir + "/" + lockFileName("qemu:///system", "net");
  }

  fs::path root_;
  std::unique_ptr<skarnwell::Logger> log_;
};

// Each folder that is not safe to trust, or whose lock file is not a plain
// file, is passed over for the next; with none left, the error names why.
TEST_F(LockDirs, TrustsOnlySafeFoldersAndPlainFiles) {
  struct Case {
    std::string what;
    std::function<void(const std::string& dir, const std::string& file)> plant;
    std::string why;  // the error of the folder alone; {} for the one that serves
    bool rootOnly = false;
  };
  const Case cases[] = {
      {"missing, made", [](const std::string&, const std::string&) {}, ""},
      {"existing", [](const std::string& d, const std::string&) { fs::create_directory(d); }, ""},
      {"writable by others",
       [](const std::string& d, const std::string&) {
         // The umask can clear bits from the mode of a new folder, so chmod sets exactly the mode
         // that the error text quotes.
         fs::create_directory(d);
         ::chmod(d.c_str(), 0777);
       },
       "{dir} is writable by others (mode 0777): not used"},
      {"writable by the group",
       [](const std::string& d, const std::string&) {
         fs::create_directory(d);
         ::chmod(d.c_str(), 0775);
       },
       "{dir} is writable by others (mode 0775): not used"},
      {"a symlink to a folder",
       [this](const std::string& d, const std::string&) {
         fs::create_directory(root_ / "elsewhere");
         fs::create_directory_symlink(root_ / "elsewhere", d);
       },
       "{dir} is a symbolic link: not followed"},
      {"a symlink as the lock file",
       [this](const std::string& d, const std::string& f) {
         fs::create_directory(d);
         // The content is read back after the attempt, which shows whether the link was followed
         // and its target truncated.
         std::ofstream(root_ / "victim") << "keep";
         fs::create_symlink(root_ / "victim", f);
       },
       "{file} is a symbolic link: not followed"},
      {"a dangling symlink as the lock file",
       [this](const std::string& d, const std::string& f) {
         fs::create_directory(d);
         // An open that creates files would make this target if it followed the link; the check at
         // the end of the loop looks for it.
         fs::create_symlink(root_ / "made-through-link", f);
       },
       "{file} is a symbolic link: not followed"},
      {"a FIFO as the lock file",
       [](const std::string& d, const std::string& f) {
         fs::create_directory(d);
         ::mkfifo(f.c_str(), 0644);
       },
       "{file} is not a regular file: not used"},
      {"owned by another user",
       [](const std::string& d, const std::string&) {
         // Giving a folder to another uid needs root, hence rootOnly; other users skip the case.
         fs::create_directory(d);
         (void)::chown(d.c_str(), 65534, 65534);
       },
       "{dir} belongs to uid 65534: not used", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.rootOnly && ::geteuid() != 0) continue;
    const std::string first = (root_ / "first").string();
    const std::string second = (root_ / "second").string();
    c.plant(first, file(first));
    auto alone = take({first});
    if (c.why.empty()) {
      ASSERT_TRUE(alone) << alone.error().text;
      EXPECT_EQ(alone->path, file(first));
      struct stat st {};
      ASSERT_EQ(::stat(first.c_str(), &st), 0);
      // 022 masks the write bits of group and others: 0755 leaves 0, while 0775 leaves 020.
      EXPECT_EQ(st.st_mode & 022, 0u);
    } else {
      std::string why = c.why;
      // Puts the real paths of this run in place of the marks, since the temporary root differs
      // each time.
      for (const auto& [mark, value] : {std::pair{"{dir}", first}, {"{file}", file(first)}}) {
        if (auto at = why.find(mark); at != std::string::npos) why.replace(at, strlen(mark), value);
      }
      ASSERT_FALSE(alone);
      EXPECT_EQ(alone.error().text,
                "cannot make the import lock: " + why + "; no XDG_RUNTIME_DIR to fall back on");
      // The bad folder is still in place and the second does not exist yet, so success means the
      // first was passed over and the second made.
      auto next = take({first, second});
      ASSERT_TRUE(next) << next.error().text;
      EXPECT_EQ(next->path, file(second));
    }
    if (fs::exists(root_ / "victim")) {
      std::ifstream in(root_ / "victim");
      std::string kept;
      in >> kept;
      EXPECT_EQ(kept, "keep");
    }
    EXPECT_FALSE(fs::exists(root_ / "made-through-link"));
    // Clears what the case planted, so that the next one starts with neither folder present.
    fs::remove_all(root_);
    fs::create_directory(root_);
  }
}

// The lock is exclusive; a run waits for its holder up to the wait it is
// given, and takes it once the holder lets go.
TEST_F(LockDirs, WaitsForTheHolder) {
  const std::string dir = (root_ / "locks").string();
  auto held = take({dir});
  ASSERT_TRUE(held) << held.error().text;

  // Both attempts come from one process, so the lock has to belong to the open file: a classic
  // per-process fcntl lock would be granted again.
  auto refused = take({dir});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text,
            "another import of network 'net' into 'qemu:///system' still runs after 0 s "
            "(SKARNWELL_LV_LOCK_WAIT; lock file " +
                file(dir) + ")");

  // Closing the descriptor lets the lock go. The 60 s wait below is far longer than this 200 ms
  // delay, which leaves room for a slow machine.
  std::thread release([&held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    held->fd.reset();
  });
  auto waited = take({dir}, std::chrono::seconds(60));
  // Joined before the assertion, which returns from the test on failure: destroying a thread that
  // is still joinable ends the whole program.
  release.join();
  ASSERT_TRUE(waited) << waited.error().text;
  EXPECT_FALSE(take({dir}));
  waited->fd.reset();
  EXPECT_TRUE(take({dir}));
}

}  // namespace
