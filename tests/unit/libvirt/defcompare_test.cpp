// Comparing network definitions, on documents as libvirt and as this command
// write them (lvtestdriver.h): the changes a preview shows and the portgroup
// edits a running network takes.
#include <gtest/gtest.h>
#include <libvirt/libvirt.h>
#include <libvirt/virterror.h>

#include <optional>
#include <string>
#include <vector>

#include "libvirt/defcompare.h"
#include "libvirt/libxml_api.h"
#include "libvirt/lvclient.h"
#include "libvirt/lvplan.h"
#include "lvtestdriver.h"
#include "lvtypes/xml.h"

namespace {

// The comparison itself, on documents as libvirt and as this command write them.
class DefinitionCompare : public LvClientTest {
 protected:
  const skarnwell::LibxmlApi& xml() {
    auto api = skarnwell::loadLibxml();
    EXPECT_TRUE(api) << api.error().text;
    return **api;
  }
  skarnwell::ParsedDefinition parsed(const std::string& doc) {
    auto p = skarnwell::parseDefinition(xml(), doc);
    EXPECT_TRUE(p) << p.error().text << "\n" << doc;
    return p ? *p : skarnwell::ParsedDefinition{};
  }
  // The definition as libvirt stores and writes it back.
  std::string libvirtForm(const lvtypes::CloudNetwork& net) {
    seed(net, false);
    return state(net.Name).liveXml;
  }
  std::vector<std::string> changes(const std::string& stored, const std::string& wanted,
                                   bool terminal = false) {
    return skarnwell::definitionChanges(parsed(stored), parsed(wanted),
                                        skarnwell::ShowNames{terminal});
  }
};

using Lines = std::vector<std::string>;

TEST_F(DefinitionCompare, LibvirtsOwnFormIsTheSameDefinition) {
  auto net = network("cmp-same", {{"Web (300)", 300}, {"Quoted \"7\"", 7}});
  net.UUID = lvtypes::Uuid{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const std::string ours = render(net);
  const std::string theirs = libvirtForm(net);
  ASSERT_NE(ours, theirs);  // single quotes, <x/>, its own indentation
  EXPECT_TRUE(has(theirs, "<uuid>01020304-0506-0708-090a-0b0c0d0e0f10</uuid>")) << theirs;
  EXPECT_EQ(changes(theirs, ours), Lines{});
  // Attributes in another order, character references, other blanks.
  const std::string handmade =
      "<network>\n<name>cmp-same</name><uuid>01020304-0506-0708-090a-0b0c0d0e0f10</uuid>"
      "<forward mode=\"bridge\"></forward><bridge name='obr0'/><virtualport type='openvswitch'/>"
      "<portgroup name='Web (300)'><vlan><tag id='300'/></vlan></portgroup>"
      "<portgroup name='Quoted &#34;7&#34;'><vlan><tag id='7'/></vlan>"
      "</portgroup>\n\t<portgroup name='TRUNKED'>  <vlan trunk='yes'><tag id='300'/><tag "
      "id='7'/></vlan></portgroup></network>";
  EXPECT_EQ(changes(handmade, ours), Lines{});
}

// The portgroup changes that turn a running definition into the wanted one,
// as the kinds and names of the changes; nothing when something else differs.
TEST_F(DefinitionCompare, PortGroupEditsOrNothing) {
  using Kind = skarnwell::PortGroupEdit::Kind;
  using Edits = std::vector<std::pair<Kind, std::string>>;
  struct Case {
    const char* what;
    std::vector<Vid> running, wanted;
    std::string bridge;  // of the wanted one
    std::optional<Edits> edits;
  };
  const Case cases[] = {
      {"the same", kOldVlans, kOldVlans, "obr0", Edits{}},
      {"one added",
       kOldVlans,
       {{"Storage (20)", 20}, {"Web (300)", 300}},
       "obr0",
       Edits{{Kind::Modify, "TRUNKED"}, {Kind::Add, "Web (300)"}}},
      {"one removed",
       kNewVlans,
       {{"Backup (40)", 40}},
       "obr0",
       Edits{{Kind::Delete, "Guests (30)"}, {Kind::Modify, "TRUNKED"}}},
      {"in another order",
       kNewVlans,
       {{"Backup (40)", 40}, {"Guests (30)", 30}},
       "obr0",
       Edits{{Kind::Modify, "TRUNKED"}}},
      {"from no portgroups",
       {},
       kOldVlans,
       "obr0",
       Edits{{Kind::Add, "Storage (20)"}, {Kind::Add, "TRUNKED"}}},
      {"another bridge", kOldVlans, kNewVlans, "obr1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto running = network("cmp-live", c.running);
    if (c.running.empty()) running.PortGroups.clear();
    auto wanted = network("cmp-live", c.wanted);
    wanted.Bridge = lvtypes::Bridge{c.bridge};
    auto edits = skarnwell::portGroupEdits(parsed(libvirtForm(running)), parsed(render(wanted)));
    ASSERT_EQ(edits.has_value(), c.edits.has_value());
    if (!edits) continue;
    Edits got;
    for (const auto& e : *edits) {
      auto p = parsed("<network>" + e.xml + "</network>");
      ASSERT_EQ(p.shape.portgroups.size(), 1U) << e.xml;
      got.emplace_back(e.kind, p.shape.portgroups[0].name);
    }
    EXPECT_EQ(got, *c.edits);
    remove("cmp-live");
  }
}

TEST_F(DefinitionCompare, ChangesOneLineEachInAFixedOrder) {
  auto stored = network("cmp", {{"Web (300)", 300}, {"Old (7)", 7}});
  auto other = [&](auto edit) {
    lvtypes::CloudNetwork n = stored;
    edit(n);
    return render(n);
  };
  const std::string storedDoc = libvirtForm(stored);
  struct Case {
    const char* what;
    std::string wanted;
    Lines lines;
  };
  const Case cases[] = {
      {"portgroups added, removed, retagged; bridge",
       render([] {
         auto n = network("cmp", {{"Web (300)", 300}, {"New (8)", 8}});
         n.Bridge = lvtypes::Bridge{"obr1"};
         return n;
       }()),
       {"+ portgroup 'New (8)' (VLAN 8)", "- portgroup 'Old (7)' (VLAN 7)",
        "~ portgroup 'TRUNKED': VLANs +8 -7", "~ bridge: obr0 -> obr1"}},
      {"forward mode and virtual port",
       other([](lvtypes::CloudNetwork& n) {
         n.Forwarding = lvtypes::Forwarding{"nat"};
         n.VirtualPort.reset();
       }),
       {"~ forward mode: bridge -> nat", "~ virtualport: openvswitch -> none"}},
      {"trunk flag",
       other([](lvtypes::CloudNetwork& n) { n.PortGroups.back().VLANs[0].Trunk.reset(); }),
       {"~ portgroup 'TRUNKED': trunk: yes -> no"}},
      {"portgroups in another order",
       other([](lvtypes::CloudNetwork& n) { std::swap(n.PortGroups[0], n.PortGroups[1]); }),
       {"~ other parts of the definition"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(changes(storedDoc, c.wanted), c.lines);
  }
  // What libvirt holds beyond the definition is a change too: the import
  // replaces the whole definition.
  std::string extra = storedDoc;
  extra.insert(extra.find("</network>"), "<mtu size='9000'/>");
  EXPECT_EQ(changes(extra, render(stored)), Lines{"~ other parts of the definition"});
}

TEST_F(DefinitionCompare, NamesAreShownAsTheListingsShowThem) {
  auto net = network("cmp-names", {{"Bell\x07 (9)", 9}});
  const std::string wanted = render(net);
  const std::string empty = "<network><name>cmp-names</name></network>";
  auto added = [&](bool terminal) {
    auto p = parsed(wanted);
    return skarnwell::addedPortGroups(p.shape, skarnwell::ShowNames{terminal});
  };
  // The XML writer has already replaced the control character (U+FFFD);
  // a tab survives as a character reference.
  EXPECT_EQ(added(false)[0], "+ portgroup 'Bell\xEF\xBF\xBD (9)' (VLAN 9)");
  auto tabbed = network("cmp-names", {{"Tab\t(9)", 9}});
  EXPECT_EQ(changes(empty, render(tabbed), true)[0], "+ portgroup 'Tab?(9)' (VLAN 9)");
  EXPECT_EQ(changes(empty, render(tabbed), false)[0], "+ portgroup 'Tab\t(9)' (VLAN 9)");
  EXPECT_EQ(added(false).back(), "+ portgroup 'TRUNKED' (trunk, VLAN 9)");
}

// Documents that cannot be compared, among them what libvirt 9.0 writes for
// a portgroup name with "&" (the character as it is): the import then stores
// the definition again.
TEST_F(DefinitionCompare, UnreadableDocumentsAreErrors) {
  const std::string ampersand = libvirtForm(network("cmp-amp", {{"R&D (5)", 5}}));
  for (const std::string doc : {"<network><name>x</name>", ampersand.c_str(), "<domain/>", ""}) {
    SCOPED_TRACE(doc);
    auto p = skarnwell::parseDefinition(xml(), doc);
    ASSERT_FALSE(p);
    EXPECT_TRUE(p.error().text.starts_with("cannot parse the definition: ")) << p.error().text;
  }
}

// libvirt 9.0 writes a portgroup's name as it is: one held as "R&amp;D"
// reads back as "R&D", and is never taken for the new one; its preview does
// not list names it cannot know. A tab or a line break reads back as a space,
// on both sides: such a name converges.
TEST_F(DefinitionCompare, PortGroupNamesThatDoNotReadBackAreStoredAgain) {
  struct Case {
    const char* held;
    const char* wanted;
    skarnwell::LvAction action;
  };
  const Case cases[] = {
      {"R&amp;D (5)", "R&D (5)", skarnwell::LvAction::Update},
      {"Tab\t(5)", "Tab (5)", skarnwell::LvAction::Nothing},
      {"Tab\t(5)", "Tab\t(5)", skarnwell::LvAction::Nothing},
      {"Line\n(5)", "Line\r(5)", skarnwell::LvAction::Nothing},
      {"Tab\t(5)", "Tab  (5)", skarnwell::LvAction::Update},
      {"R&D (5)", "R&D (5)", skarnwell::LvAction::Update},
      {"Quoted \"5\" > 4", "Quoted \"5\" > 4", skarnwell::LvAction::Nothing},
      {"Web (5)", "Web (5)", skarnwell::LvAction::Nothing},
  };
  const skarnwell::ShowNames show{false};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    auto held = network("cmp-held", {{c.held, 5}});
    held.UUID = lvtypes::Uuid{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    auto wanted = held;
    wanted.PortGroups[0].Name = c.wanted;
    skarnwell::LvExistingNet found{};
    found.persistent = found.running = found.autostart = true;
    found.handle = skarnwell::NetworkHandle(nullptr, skarnwell::NetworkFree{nullptr});
    found.storedXML = libvirtForm(held);
    found.runningXML = found.storedXML;
    const std::optional<skarnwell::LvExistingNet> existing(std::move(found));
    ::testing::internal::CaptureStderr();
    const auto plan = skarnwell::planImport("cmp-held", render(wanted), existing, *log_, &show);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(plan.action, c.action) << *existing->storedXML << log;
    if (has(c.held, "&")) {
      EXPECT_EQ(plan.changes, Lines{"~ stored definition: not compared"});
    } else if (c.action == skarnwell::LvAction::Update) {
      EXPECT_EQ(plan.changes,
                (Lines{"+ portgroup 'Tab  (5)' (VLAN 5)", "- portgroup 'Tab (5)' (VLAN 5)"}));
    }
  }
}

// A stored definition that cannot be parsed is stored again, with the reason
// in a debug line, and the preview says it was not compared.
TEST_F(DefinitionCompare, UnparsedStoredDefinitionIsStoredAgain) {
  skarnwell::LvExistingNet found{};
  found.persistent = found.running = found.autostart = true;
  found.handle = skarnwell::NetworkHandle(nullptr, skarnwell::NetworkFree{nullptr});
  found.storedXML = "<network><portgroup name='R&D'/></network>";
  const std::optional<skarnwell::LvExistingNet> existing(std::move(found));
  const std::string doc = render(network("cmp-unparsed", kNewVlans));
  const skarnwell::ShowNames show{false};
  skarnwell::LvPlan plan;
  ::testing::internal::CaptureStderr();
  plan = skarnwell::planImport("cmp-unparsed", doc, existing, *log_, &show);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(plan.action, skarnwell::LvAction::Update);
  EXPECT_TRUE(has(log,
                  "[DEBUG] LvClient.addNet: Cannot compare the stored definition of network "
                  "'cmp-unparsed', storing it again: cannot parse the definition: "))
      << log;
  EXPECT_EQ(skarnwell::previewText("cmp-unparsed", plan, existing, show),
            "network 'cmp-unparsed' would be updated:\n~ stored definition: not compared\n");
  EXPECT_EQ(skarnwell::importBanner(plan, existing), "Network has been updated in libvirt.\n");
}

}  // namespace
