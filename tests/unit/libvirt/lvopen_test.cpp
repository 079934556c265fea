// The open of a libvirt connection within its deadline, and the URI the lock
// is keyed by.
#include "libvirt/lvopen.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "base/fd.h"
#include "libvirt/lvclient.h"

namespace {

using skarnwell::LvClient;

// A unix socket that listens and never accepts: the kernel takes the
// connection, and nothing ever answers on it.
class SilentSocket {
 public:
  SilentSocket() {
    char tmpl[] = "/tmp/skarnwell-lvopen-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) return;
    dir_ = tmpl;
    path_ = dir_ + "/libvirt-sock";
    fd_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof(addr.sun_path) - 1);
    if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::listen(fd_.get(), 8) != 0) {
      fd_.reset();
    }
  }
  ~SilentSocket() {
    fd_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  bool ok() const { return static_cast<bool>(fd_); }
  std::string uri() const { return "qemu:///system?socket=" + path_; }

 private:
  std::string dir_, path_;
  skarnwell::Fd fd_;
};

TEST(LvOpen, EndsWithinTheBound) {
  auto log = skarnwell::Logger::setup(false, "Skarnwell");
  SilentSocket silent;
  ASSERT_TRUE(silent.ok());
  struct Case {
    std::string uri;
    std::optional<std::string> error;  // the whole text, or none: the open succeeds
    bool libvirtError = false;         // the error is libvirt's own, shown from its start
  };
  const Case cases[] = {
      {"test:///default", std::nullopt},
      {silent.uri(),
       "virError(Code=-1, Domain=-1, Message='no answer from the libvirt daemon within 1 s of "
       "connecting (SKARNWELL_LV_TIMEOUT)')"},
      {"qemu:///system?socket=/nonexistent/skarnwell/sock", "virError(Code=38, Domain=7, ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    LvClient lv(c.uri, &log, skarnwell::loadLibvirt());
    lv.timeout = std::chrono::seconds(1);
    auto st = lv.connect();
    if (!c.error) {
      ASSERT_TRUE(st) << st.error().text;
      auto uri = lv.connectedUri();
      ASSERT_TRUE(uri) << uri.error().text;
      EXPECT_EQ(*uri, c.uri);
      EXPECT_TRUE(lv.close());
      continue;
    }
    ASSERT_FALSE(st);
    if (c.libvirtError) {
      EXPECT_TRUE(st.error().text.starts_with(*c.error)) << st.error().text;
    } else {
      EXPECT_EQ(st.error().text, *c.error);
    }
    EXPECT_FALSE(lv.connectedUri());
  }
}

}  // namespace
