// The tenant filter, the site and tenant listings (byte for byte, as written
// on standard output), prefixFmt and the print names.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "netbox/listings.h"
#include "netbox/pubcloud.h"
#include "netbox/tenantfilter.h"
#include "term/prefixfmt.h"

namespace skarnwell {
namespace {

NbGenericRef ref(std::optional<uint64_t> id, std::optional<std::string> display = std::nullopt,
                 std::optional<std::string> name = std::nullopt) {
  NbGenericRef r;
  r.ID = id;
  r.Display = std::move(display);
  r.Name = std::move(name);
  return r;
}

NbVlan vlan(uint64_t id, uint16_t vid, std::optional<NbGenericRef> tenant) {
  NbVlan v;
  v.Ref = ref(id, "v" + std::to_string(id));
  v.VlanID = vid;
  v.Tenant = std::move(tenant);
  return v;
}

template <class F>
std::string captureStdout(F&& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

TEST(NbPrintName, FirstNonEmptyOfDisplayNameId) {
  struct Case {
    NbGenericRef r;
    const char* shown;
  } cases[] = {
      {ref(7, "Core", "core"), "Core"},
      {ref(7, "", "core"), "core"},
      {ref(7, std::nullopt, "core"), "core"},
      {ref(7, "", ""), "7"},
      {ref(7), "7"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.r.GetPrintName(), c.shown);
  EXPECT_EQ(NbGenericRef().GetPrintName(), "");
  NbSite s;
  s.Ref = ref(3, "", "Site");
  EXPECT_EQ(s.GetPrintName(), "Site");
}

// The filter keeps the order it is given (NbClient::getVlans gives VLAN
// number order); it sorts nothing itself.
TEST(NbFilter, KeepsTheTenantsVlansInTheirOrder) {
  EXPECT_TRUE(filterVlansbyTenant({}, 5).empty());
  std::vector<NbVlan> vlans = {
      vlan(1, 40, ref(5)), vlan(2, 7, ref(5)),       vlan(3, 12, ref(6)),
      vlan(4, 12, ref(5)), vlan(5, 3, std::nullopt), vlan(6, 3, ref(std::nullopt, "no id")),
      vlan(7, 7, ref(5)),
  };
  auto got = filterVlansbyTenant(vlans, 5);
  std::vector<uint64_t> ids;
  for (const auto& v : got) ids.push_back(*v.id());
  EXPECT_EQ(ids, (std::vector<uint64_t>{1, 2, 4, 7}));
  EXPECT_EQ(filterVlansbyTenant(vlans, 6).size(), 1u);
  EXPECT_TRUE(filterVlansbyTenant(vlans, 0).empty());
  EXPECT_EQ(vlans.size(), 7u);  // the input is left alone
  EXPECT_EQ(vlans[0].VlanID, 40);
}

TEST(NbPublicCloud, EveryVlanMustBeMarkedTrue) {
  auto marked = [](uint64_t id, uint16_t vid, std::optional<bool> pub) {
    NbVlan v = vlan(id, vid, std::nullopt);
    v.PubCloud = pub;
    return v;
  };
  EXPECT_TRUE(checkPublicCloud({}, ""));
  EXPECT_TRUE(checkPublicCloud({marked(1, 10, true), marked(2, 20, true)}, ""));
  const std::string advice =
      " does not have the custom field _pubcloud_vlan set to true; create a boolean custom "
      "field named '_pubcloud_vlan' for VLANs in NetBox and set it on the public-cloud VLANs";
  struct Case {
    std::vector<std::optional<NbVlan>> page;
    std::string named;
  } cases[] = {
      // The first VLAN not marked true is named, in NetBox's order; a null
      // entry carries no VLAN.
      {{marked(1, 10, true), std::nullopt, marked(2, 300, std::nullopt), marked(3, 20, false)},
       "VLAN 'v2' (id 2, vid 300)"},
      {{marked(4, 4094, false)}, "VLAN 'v4' (id 4, vid 4094)"},
  };
  for (const auto& c : cases) {
    auto ok = checkPublicCloud(c.page, "");
    ASSERT_FALSE(ok);
    EXPECT_EQ(ok.error().text, "NetBox ignored the public-cloud filter: " + c.named + advice);
  }
}

TEST(NbPrefixFmt, IndentsContinuationLines) {
  struct Case {
    std::string in;
    const char* prefix;
    bool leading;
    std::string out;
  } cases[] = {
      {"First line\r\n  second line  \r\n\r\nthird", "\t", false,
       "First line\n\tsecond line\n\t\n\tthird"},
      {"one", "\t", false, "one"},
      {"one", "> ", true, "> one"},
      {"  a\nb  ", "-", true, "-a\n-b"},
      {"     ", "\t", false, ""},
      {"", "\t", true, "\t"},
      {"a\rb", "\t", false, "a\rb"},
      {"\xc2\xa0"
       "a\xe3\x80\x80\n\xe2\x80\x83"
       "b\xc2\xa0",
       "\t", false, "a\n\tb"},
      {"caf\xc3\xa9\n\xc3\xa9t\xc3\xa9", "\t", false, "caf\xc3\xa9\n\t\xc3\xa9t\xc3\xa9"},
  };
  for (const auto& c : cases) EXPECT_EQ(prefixFmt(c.in, c.prefix, c.leading), c.out) << c.in;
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

}  // namespace
}  // namespace skarnwell
