// The site and tenant listings: byte for byte as written on standard output,
// and what they do when standard output does not take them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <optional>
#include <string>

#include "nbrecords.h"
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

template <class F>
std::string captureStdout(F&& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

constexpr const char* B = "\033[1m";
constexpr const char* E = "\033[0;0;0m";

std::string row(bool tab, const std::string& label, const std::string& value) {
  return std::string(tab ? "\t" : "") + B + label + E + " " + value + "\n";
}

TEST(NbListing, SitesByteForByte) {
  EXPECT_EQ(captureStdout([] { printSiteListing({}); }), "");

  NbSite full;
  full.Ref = ref(12, "Amsterdam DC1", "ams");
  full.Status = NbLabelString{"Active", "active"};
  full.Region = ref(1, "Europe");
  full.Group = ref(2, "", "prod");
  full.Tenant = ref(9);
  full.Facility = "AM3";
  full.NumVlans = 8;
  NbSite bare;
  bare.Ref = ref(3, "");
  bare.Facility = "";
  NbSite emptyLabel;
  emptyLabel.Ref = ref(7, "Lab");
  emptyLabel.Status = NbLabelString{};
  NbSite noIdentity;  // skipped without a word
  noIdentity.NumVlans = 1;

  // In the order NbClient::getSites gives: by id, the site without one last.
  std::string out = captureStdout([&] { printSiteListing({bare, emptyLabel, full, noIdentity}); });
  std::string want = row(false, "SITE ID:", "3") + row(true, "Name:", "3") +
                     row(true, "Status:", "(N/A)") + row(true, "Region:", "(N/A)") +
                     row(true, "Group:", "(N/A)") + row(true, "Facility:", "(N/A)") +
                     row(true, "Tenant:", "(N/A)") + row(true, "# of VLANs:", "0") + "\n" +
                     row(false, "SITE ID:", "7") + row(true, "Name:", "Lab") +
                     row(true, "Status:", "") + row(true, "Region:", "(N/A)") +
                     row(true, "Group:", "(N/A)") + row(true, "Facility:", "(N/A)") +
                     row(true, "Tenant:", "(N/A)") + row(true, "# of VLANs:", "0") + "\n" +
                     row(false, "SITE ID:", "12") + row(true, "Name:", "Amsterdam DC1") +
                     row(true, "Status:", "Active") + row(true, "Region:", "Europe") +
                     row(true, "Group:", "prod") + row(true, "Facility:", "AM3") +
                     row(true, "Tenant:", "9") + row(true, "# of VLANs:", "8") + "\n";
  EXPECT_EQ(out, want);
  // The literal form of one line, escape codes spelled out.
  EXPECT_EQ(out.substr(0, 23), "\x1b[1mSITE ID:\x1b[0;0;0m 3\n");
}

TEST(NbListing, TenantsOwningVlansWithTheirCounts) {
  NbTenant globex;
  globex.Ref = ref(2, "Globex");
  globex.Description = "Line one  \r\n  line two \r\n\r\nline four";
  globex.Comments = "";
  NbTenant acme;
  acme.Ref = ref(1, "", "acme");
  acme.Group = ref(8, "Customers");
  acme.Description = "     ";
  NbTenant idle;  // owns nothing at this site
  idle.Ref = ref(3, "Idle");
  NbTenant noId;
  noId.Ref = ref(std::nullopt, "Ghost");

  std::vector<NbVlan> vlans = {vlan(10, 100, ref(2)), vlan(11, 5, ref(1)),
                               vlan(12, 6, ref(2)),   vlan(13, 7, std::nullopt),
                               vlan(14, 8, ref(99)),  vlan(15, 9, ref(2))};
  // In the order NbClient::getTenants gives: by id, the tenant without one last.
  std::string out = captureStdout([&] { printTenantListing({acme, globex, idle, noId}, vlans); });
  std::string want = row(false, "TENANT ID:", "1") + row(true, "Name:", "acme") +
                     row(true, "Group:", "Customers") + row(true, "Description:", "") +
                     row(true, "Comments:", "(N/A)") + row(true, "# of VLANs:", "1") + "\n" +
                     row(false, "TENANT ID:", "2") + row(true, "Name:", "Globex") +
                     row(true, "Group:", "(N/A)") +
                     row(true, "Description:", "Line one\n\tline two\n\t\n\tline four") +
                     row(true, "Comments:", "(N/A)") + row(true, "# of VLANs:", "3") + "\n";
  EXPECT_EQ(out, want);

  EXPECT_EQ(captureStdout([&] { printTenantListing({globex, acme}, {}); }), "");
  EXPECT_EQ(captureStdout([&] { printTenantListing({}, vlans); }), "");
}

// What the definition and the listings do when standard output does not take
// them: a reader that has gone away is not an error, anything else is.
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
