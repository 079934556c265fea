// What the definition and the listings do when standard output does not take
// them: a reader that has gone away is not an error, anything else is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

#include "builder.h"
#include "netbox/listings.h"
#include "term/console.h"

namespace skarnwell {
namespace {

// Runs f with standard output on fd, and gives its result.
Status withStdout(int fd, const std::function<Status()>& f) {
  const int saved = dup(STDOUT_FILENO);
  dup2(fd, STDOUT_FILENO);
  Status st = f();
  dup2(saved, STDOUT_FILENO);
  close(saved);
  return st;
}

NbGenericRef ref(uint64_t id, std::string display) {
  NbGenericRef r;
  r.ID = id;
  r.Display = std::move(display);
  return r;
}

TEST(StandardOutput, FullDiskIsAnErrorClosedReaderIsNot) {
  NbSite site;
  site.Ref = ref(12, "Amsterdam DC1");
  NbTenant tenant;
  tenant.Ref = ref(5, "Acme");
  NbVlan vlan;
  vlan.Ref = ref(1, "Guests");
  vlan.VlanID = 30;
  vlan.Tenant = ref(5, "Acme");

  struct Printer {
    const char* what;
    std::function<Status()> print;
  };
  const Printer printers[] = {
      {"definition", [] { return printDocument("<network>\n</network>"); }},
      {"site listing", [&] { return printSiteListing({site}); }},
      {"tenant listing", [&] { return printTenantListing({tenant}, {vlan}); }},
  };
  auto oldPipe = std::signal(SIGPIPE, SIG_IGN);  // as the program does
  for (const Printer& p : printers) {
    SCOPED_TRACE(p.what);
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    Status st = withStdout(full, p.print);
    close(full);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().text, "write standard output: no space left on device");

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    st = withStdout(fds[1], p.print);
    close(fds[1]);
    EXPECT_TRUE(st) << st.error().text;
  }
  std::signal(SIGPIPE, oldPipe);
}

}  // namespace
}  // namespace skarnwell
