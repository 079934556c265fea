#include <gtest/gtest.h>
#include <libvirt/libvirt.h>
#include <libvirt/virterror.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "builder.h"
#include "lab_east_document.h"

using skarnwell::Args;
using skarnwell::buildNetwork;
using skarnwell::NbVlan;
using skarnwell::renderNetwork;

namespace {

NbVlan vlan(std::optional<std::string> display, uint16_t vid, uint64_t id = 1) {
  NbVlan v;
  v.Ref.emplace();
  v.Ref->ID = id;
  v.Ref->Display = std::move(display);
  v.VlanID = vid;
  return v;
}

Args defaults() {
  Args a;
  a.LvBridgeIface = "obr0";
  return a;
}

std::string build(Args& args, std::string_view site, std::string_view tenant,
                  const std::vector<NbVlan>& vlans) {
  auto doc = renderNetwork(buildNetwork(args, site, tenant, vlans));
  EXPECT_TRUE(doc.has_value());
  return doc ? *doc : std::string();
}

}  // namespace

TEST(BuildNetwork, TwoVlansGiveTheWorkedExample) {
  Args args = defaults();
  EXPECT_EQ(build(args, "Lab-East", "", {vlan("Storage", 20), vlan("Guests (30)", 30)}),
            kLabEastDocument);
}

TEST(BuildNetwork, NoVlansGiveNoPortgroups) {
  Args args = defaults();
  EXPECT_EQ(build(args, "Lab-East", "", {}),
            "<network>\n"
            "  <name>Lab-East_Cloud</name>\n"
            "  <forward mode=\"bridge\" />\n"
            "  <bridge name=\"obr0\" />\n"
            "  <virtualport type=\"openvswitch\" />\n"
            "</network>");
  args = defaults();
  args.LvBridgeIface = "";
  EXPECT_NE(build(args, "S", "", {}).find("\n  <bridge />\n"), std::string::npos);
}

TEST(BuildNetwork, Naming) {
  struct Case {
    std::optional<std::string> lvName;
    bool pub;
    std::string tenant, want;
  };
  const Case cases[] = {
      {std::nullopt, true, "Acme", "Lab-East_PublicAcme"},
      {std::nullopt, true, "", "Lab-East_PublicCloud"},
      {std::nullopt, false, "Acme", "Lab-East_Acme"},
      {std::nullopt, false, "", "Lab-East_Cloud"},
      {"", false, "Acme", "Lab-East_Acme"},  // empty counts as absent
      {" my net (5) ", true, "Acme", " my net (5) "},
      {"x&y", false, "", "x&y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    Args args = defaults();
    args.LvName = c.lvName;
    args.PubCloudOnly = c.pub;
    auto net = buildNetwork(args, "Lab-East", c.tenant, {vlan("V", 5)});
    EXPECT_EQ(net.Name, c.want);
  }
}

TEST(BuildNetwork, PortgroupNames) {
  struct Case {
    std::optional<std::string> display;
    uint16_t vid;
    std::string want;
  };
  const Case cases[] = {
      {"Storage", 20, "Storage (20)"},
      {"Guests (30)", 30, "Guests (30)"},
      {"Guests(30)", 30, "Guests(30) (30)"},
      {"Guests (31)", 30, "Guests (31) (30)"},
      {"Guests (30) ", 30, "Guests (30)  (30)"},
      {"(30)", 30, "(30) (30)"},
      {" (30)", 30, " (30)"},
      {std::nullopt, 30, "7 (30)"},  // print name falls back to the NetBox id
      {"Zero", 0, "Zero (0)"},
      {"Top", 65535, "Top (65535)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    Args args = defaults();
    auto net = buildNetwork(args, "S", "", {vlan(c.display, c.vid, 7)});
    ASSERT_EQ(net.PortGroups.size(), 2u);
    EXPECT_EQ(net.PortGroups[0].Name, c.want);
    EXPECT_EQ(net.PortGroups[0].VLANs.at(0).Tags.at(0)->ID, c.vid);
  }
}

TEST(BuildNetwork, TrunkCarriesEveryTagInOrder) {
  Args args = defaults();
  // Duplicates are kept, not merged.
  std::vector<NbVlan> vlans = {vlan("A", 10), vlan("B", 11), vlan("A", 10)};
  auto net = buildNetwork(args, "S", "", vlans);
  ASSERT_EQ(net.PortGroups.size(), 4u);
  const auto& trunk = net.PortGroups.back();
  EXPECT_EQ(trunk.Name, "TRUNKED");
  ASSERT_EQ(trunk.VLANs.size(), 1u);
  EXPECT_EQ(trunk.VLANs[0].Trunk.value_or(lvtypes::LvBool{false}).value, true);
  ASSERT_EQ(trunk.VLANs[0].Tags.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const auto& own = net.PortGroups[i];
    ASSERT_EQ(own.VLANs.size(), 1u);
    EXPECT_FALSE(own.VLANs[0].Trunk.has_value());
    ASSERT_EQ(own.VLANs[0].Tags.size(), 1u);
    EXPECT_EQ(own.VLANs[0].Tags[0]->ID, vlans[i].VlanID);
    EXPECT_EQ(trunk.VLANs[0].Tags[i]->ID, vlans[i].VlanID);
    EXPECT_FALSE(own.VLANs[0].Tags[0]->NativeMode.has_value());
  }
  EXPECT_EQ(net.PortGroups[0].Name, net.PortGroups[2].Name);
  EXPECT_FALSE(net.Connections.has_value());
  EXPECT_FALSE(net.UUID.has_value());
}

// libvirt's own parser must accept whatever names NetBox hands us, and read
// back the same names (with U+FFFD where a character cannot be carried).
namespace {

std::string unescapeXml(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out.push_back(s[i]);
      continue;
    }
    const size_t semi = s.find(';', i);
    if (semi == std::string_view::npos) {
      out.append(s.substr(i));
      break;
    }
    const std::string_view ent = s.substr(i + 1, semi - i - 1);
    i = semi;
    if (ent == "amp")
      out += '&';
    else if (ent == "lt")
      out += '<';
    else if (ent == "gt")
      out += '>';
    else if (ent == "quot")
      out += '"';
    else if (ent == "apos")
      out += '\'';
    else if (ent.starts_with("#x"))
      out += static_cast<char>(std::stoi(std::string(ent.substr(2)), nullptr, 16));
    else if (ent.starts_with("#"))
      out += static_cast<char>(std::stoi(std::string(ent.substr(1))));
    else
      out += "?";
  }
  return out;
}

// The names of the portgroups in a document that libvirt wrote. libvirt 9.0
// writes these names without escaping them, so each is cut at the end of its
// start tag rather than at the next quote.
std::vector<std::string> portgroupNames(const std::string& xml) {
  static constexpr std::string_view kStart = "<portgroup name='", kEnd = "'>\n    <vlan";
  std::vector<std::string> names;
  for (size_t at = xml.find(kStart); at != std::string::npos; at = xml.find(kStart, at + 1)) {
    const size_t begin = at + kStart.size();
    const size_t end = xml.find(kEnd, begin);
    if (end == std::string::npos) break;
    names.push_back(unescapeXml(std::string_view(xml).substr(begin, end - begin)));
  }
  return names;
}

}  // namespace

TEST(BuildNetwork, LibvirtAcceptsHostileNames) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string display, want;
  };
  const Case cases[] = {
      {"A&B <lt> \"q\" 'a'", "A&B <lt> \"q\" 'a'"},
      {"tab\tlf\ncr\r", "tab\tlf\ncr\r"},
      {std::string("ctl\x01\x1f\0end", 9), "ctl" + fffd + fffd + fffd + "end"},
      {"bad\xFF\xC0\xAF", "bad" + fffd + fffd + fffd},
      {"sur\xED\xA0\x80", "sur" + fffd + fffd + fffd},
      {"cut\xE2\x82", "cut" + fffd + fffd},
      {"\xEF\xBF\xBE\xEF\xBF\xBF", fffd + fffd},
      {"ok \xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80", "ok \xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80"},
  };
  std::vector<NbVlan> vlans;
  std::vector<std::string> want;
  uint16_t vid = 100;
  for (const Case& c : cases) {
    vlans.push_back(vlan(c.display, vid));
    want.push_back(c.want + " (" + std::to_string(vid++) + ")");
  }
  want.push_back("TRUNKED");

  Args args = defaults();
  args.LvName = "skarnwell-unit \"&<>' net";
  auto doc = renderNetwork(buildNetwork(args, "S", "", vlans));
  ASSERT_TRUE(doc.has_value());

  virSetErrorFunc(nullptr, [](void*, virErrorPtr) {});
  virConnectPtr conn = virConnectOpen("test:///default");
  ASSERT_NE(conn, nullptr);
  virNetworkPtr net = virNetworkDefineXML(conn, doc->c_str());
  if (net == nullptr) {
    virErrorPtr e = virGetLastError();
    virConnectClose(conn);
    FAIL() << "libvirt refused the document: " << (e ? e->message : "?") << "\n" << *doc;
  }
  EXPECT_STREQ(virNetworkGetName(net), args.LvName->c_str());
  char* xml = virNetworkGetXMLDesc(net, 0);
  ASSERT_NE(xml, nullptr);
  EXPECT_EQ(portgroupNames(xml), want) << xml;
  std::free(xml);
  virNetworkUndefine(net);
  virNetworkFree(net);
  virConnectClose(conn);
}
