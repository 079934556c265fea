#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "lab_east_document.h"
#include "lvtypes/net.h"
#include "lvtypes/xml.h"

using namespace lvtypes;

namespace {

std::shared_ptr<VlanTag> tag(uint16_t id) {
  auto t = std::make_shared<VlanTag>();
  t->ID = id;
  return t;
}

// A network with only a name: "<network><name>...</name>" then what a case adds.
CloudNetwork named(std::string name) {
  CloudNetwork net;
  net.Name = std::move(name);
  return net;
}

std::string oneLine(const CloudNetwork& net) {
  auto doc = Render(net, "", "");
  EXPECT_TRUE(doc.has_value()) << doc.error();
  return doc.value_or("");
}

}  // namespace

TEST(Render, WorkedExample) {
  auto t20 = tag(20), t30 = tag(30);
  CloudNetwork net = named("Lab-East_Cloud");
  net.Forwarding = Forwarding{.Mode = "bridge"};
  net.Bridge = Bridge{.Name = "obr0"};
  net.VirtualPort = VirtualPort{.Type = "openvswitch"};
  net.PortGroups = {
      PortGroup{.Name = "Storage (20)", .VLANs = {Vlan{.Tags = {t20}}}},
      PortGroup{.Name = "Guests (30)", .VLANs = {Vlan{.Tags = {t30}}}},
      PortGroup{.Name = "TRUNKED", .VLANs = {Vlan{.Tags = {t20, t30}, .Trunk = LvBool{true}}}},
  };
  auto doc = Render(net, "", "  ");
  ASSERT_TRUE(doc.has_value()) << doc.error();
  EXPECT_EQ(*doc, kLabEastDocument);
}

TEST(Render, ElementForms) {
  struct Case {
    const char* what;
    CloudNetwork net;
    std::string want;
  };
  Uuid uuid{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
            0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
  auto withGroups = [](std::vector<PortGroup> groups) {
    CloudNetwork net = named("n");
    net.PortGroups = std::move(groups);
    return net;
  };
  auto untagged = std::make_shared<VlanTag>();
  auto native = std::make_shared<VlanTag>(VlanTag{.ID = 0, .NativeMode = ""});
  auto nativeTagged = std::make_shared<VlanTag>(VlanTag{.ID = 7, .NativeMode = "untagged"});
  const std::string head = "<network><name>n</name>";
  const std::string tail = "</network>";
  Case cases[] = {
      {"every optional field absent", named("n"), head + tail},
      {"empty name still written", named(""), "<network><name /></network>"},
      {"connections and uuid",
       [&] {
         CloudNetwork net = named("n");
         net.Connections = 0;
         net.UUID = uuid;
         return net;
       }(),
       "<network connections=\"0\"><name>n</name>"
       "<uuid>01234567-89ab-cdef-fedc-ba9876543210</uuid>" +
           tail},
      {"fixed parts with empty values have no attributes",
       [] {
         CloudNetwork net = named("n");
         net.Forwarding = Forwarding{};
         net.Bridge = Bridge{};
         net.VirtualPort = VirtualPort{};
         return net;
       }(),
       head + "<forward /><bridge /><virtualport />" + tail},
      {"portgroup without vlans", withGroups({PortGroup{.Name = "pg"}}),
       head + "<portgroup name=\"pg\" />" + tail},
      {"portgroup without name or vlans", withGroups({PortGroup{}}), head + "<portgroup />" + tail},
      {"vlan without tags or trunk", withGroups({PortGroup{.Name = "p", .VLANs = {Vlan{}}}}),
       head + "<portgroup name=\"p\"><vlan /></portgroup>" + tail},
      {"trunk without tags", withGroups({PortGroup{.VLANs = {Vlan{.Trunk = LvBool{true}}}}}),
       head + "<portgroup><vlan trunk=\"yes\" /></portgroup>" + tail},
      {"present false trunk", withGroups({PortGroup{.VLANs = {Vlan{.Trunk = LvBool{false}}}}}),
       head + "<portgroup><vlan trunk=\"no\" /></portgroup>" + tail},
      {"tag attributes",
       withGroups(
           {PortGroup{.VLANs = {Vlan{.Tags = {untagged, native, nativeTagged, tag(4095)}}}}}),
       head +
           "<portgroup><vlan><tag /><tag id=\"0\" nativeMode=\"\" />"
           "<tag id=\"7\" nativeMode=\"untagged\" /><tag id=\"4095\" /></vlan></portgroup>" +
           tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(oneLine(c.net), c.want);
  }
}

TEST(Render, Layout) {
  CloudNetwork net = named("n");
  net.Bridge = Bridge{.Name = "b"};
  net.PortGroups = {PortGroup{.Name = "p", .VLANs = {Vlan{.Tags = {tag(1)}}}}};
  struct Case {
    std::string prefix, indent, want;
  };
  const Case cases[] = {
      {"", "",
       "<network><name>n</name><bridge name=\"b\" /><portgroup name=\"p\"><vlan><tag id=\"1\" />"
       "</vlan></portgroup></network>"},
      {"", "\t",
       "<network>\n\t<name>n</name>\n\t<bridge name=\"b\" />\n\t<portgroup name=\"p\">\n\t\t<vlan>"
       "\n\t\t\t<tag id=\"1\" />\n\t\t</vlan>\n\t</portgroup>\n</network>"},
      {"# ", "",
       "# <network>\n# <name>n</name>\n# <bridge name=\"b\" />\n# <portgroup name=\"p\">\n# <vlan>"
       "\n# <tag id=\"1\" />\n# </vlan>\n# </portgroup>\n# </network>"},
      {">", "..",
       "><network>\n>..<name>n</name>\n>..<bridge name=\"b\" />\n>..<portgroup name=\"p\">\n>...."
       "<vlan>\n>......<tag id=\"1\" />\n>....</vlan>\n>..</portgroup>\n></network>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.prefix + "|" + c.indent));
    auto doc = Render(net, c.prefix, c.indent);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(*doc, c.want);
  }
}

// Text and attribute values share one escaping; both are checked for each input.
TEST(Render, Escaping) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"plain ASCII ~!@#$%^*()=+[]{}|;:,./?", "plain ASCII ~!@#$%^*()=+[]{}|;:,./?"},
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&#34;e&#39;f"},
      {"t\tl\nc\r", "t&#x9;l&#xA;c&#xD;"},
      {"&&\"\"''\t\t", "&amp;&amp;&#34;&#34;&#39;&#39;&#x9;&#x9;"},  // nothing but the longest
      {std::string("nul\0soh\x01us\x1f", 11), "nul" + fffd + "soh" + fffd + "us" + fffd},
      {"del\x7f", "del\x7f"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},  // é € 😀
      {"\xC2\x80\xEF\xBF\xBD\xF4\x8F\xBF\xBF", "\xC2\x80\xEF\xBF\xBD\xF4\x8F\xBF\xBF"},  // edges
      {"\xEF\xBF\xBE|\xEF\xBF\xBF", fffd + "|" + fffd},            // U+FFFE, U+FFFF
      {"x\xFFy\xFE", "x" + fffd + "y" + fffd},                     // stray bytes
      {"\x80\xBF", fffd + fffd},                                   // lone continuations
      {"\xC0\xAF\xE0\x80\xAF", fffd + fffd + fffd + fffd + fffd},  // overlong
      {"\xED\xA0\x80", fffd + fffd + fffd},                        // surrogate U+D800
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},             // above U+10FFFF
      {"\xE2\x82", fffd + fffd},                                   // cut short at the end
      {"\xE2\x82<", fffd + fffd + "&lt;"},                         // cut short before '<'
      {"\xF0\x9F\x98", fffd + fffd + fffd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(oneLine(named(c.in)), "<network><name>" + c.want + "</name></network>");
    CloudNetwork net = named("n");
    net.Bridge = Bridge{.Name = c.in};
    EXPECT_EQ(oneLine(net), "<network><name>n</name><bridge name=\"" + c.want + "\" /></network>");
    // The text as written renders as the same document.
    EXPECT_EQ(oneLine(named(TextAsWritten(c.in))), oneLine(named(c.in)));
  }
}

// The name libvirt stores for a network: what XML cannot carry as U+FFFD,
// the rest as it is.
TEST(Render, TextAsWritten) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"a&b<c>d\"e'f\tg\nh\ri", "a&b<c>d\"e'f\tg\nh\ri"},
      {"bell\x07 esc\x1b[31m", "bell" + fffd + " esc" + fffd + "[31m"},
      {"x\xFFy\xE2\x82", "x" + fffd + "y" + fffd + fffd},
      {"\xEF\xBF\xBE \xC3\xA9\xE2\x82\xAC", fffd + " \xC3\xA9\xE2\x82\xAC"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    EXPECT_EQ(TextAsWritten(c.in), c.want);
  }
}

TEST(Render, NullTagIsAnError) {
  CloudNetwork net = named("n");
  net.PortGroups = {PortGroup{.Name = "p", .VLANs = {Vlan{.Tags = {tag(1), nullptr}}}}};
  auto doc = Render(net, "", "  ");
  ASSERT_FALSE(doc.has_value());
  EXPECT_NE(doc.error().find("null tag"), std::string::npos) << doc.error();
}
