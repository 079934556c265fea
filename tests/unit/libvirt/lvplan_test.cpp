// The import's plan on libvirt's built-in test driver (lvtestdriver.h): what
// the import does for each state the network is in, and the live changes.
#include <gtest/gtest.h>
#include <libvirt/libvirt.h>
#include <libvirt/virterror.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "libvirt/libvirt_api.h"
#include "libvirt/lvclient.h"
#include "libvirt/lvplan.h"
#include "lvtestdriver.h"
#include "lvtypes/xml.h"

namespace {

struct Planned {
  skarnwell::LvAction action;
  std::string banner;
  std::string log;
};

class LvConvergeTest : public LvClientTest {
 protected:
  // Connects through api, plans the import of net and carries it out.
  Planned plannedImport(const skarnwell::LibvirtApi* api, lvtypes::CloudNetwork net) {
    LvClient lv(kTestUri, &*log_, api);
    EXPECT_TRUE(lv.connect());
    Planned out{};
    auto [st, log] = logged([&]() -> Status {
      auto existing = lv.findNet(net.Name);
      if (!existing) return std::unexpected(existing.error());
      if (*existing) net.UUID = (*existing)->UUID;
      const std::string doc = render(net);
      const skarnwell::LvPlan plan =
          skarnwell::planImport(net.Name, doc, *existing, *log_, nullptr);
      out.action = plan.action;
      out.banner = skarnwell::importBanner(plan, *existing);
      return skarnwell::carryOut(lv, plan, doc, std::move(*existing));
    });
    EXPECT_TRUE(st) << st.error().text << "\n" << log;
    EXPECT_TRUE(lv.close());
    out.log = log;
    return out;
  }

  void setAutostart(const std::string& name, bool on) {
    virNetworkPtr n = virNetworkLookupByName(conn_, name.c_str());
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(virNetworkSetAutostart(n, on ? 1 : 0), 0) << virGetLastErrorMessage();
    virNetworkFree(n);
  }
};

// Each state a network of that name can be in: what the import does, what it
// says, and which calls it makes; afterwards the network is stored, running
// and autostarted in every case.
TEST_F(LvConvergeTest, ImportDoesOnlyWhatTheStoredStateNeeds) {
  auto loaded = skarnwell::loadLibvirt();
  ASSERT_TRUE(loaded) << loaded.error().text;
  using skarnwell::LvAction;
  enum class Seed { None, Same, Other };
  struct Case {
    const char* name;
    Seed seed;
    bool persistent, running, autostart;
    LvAction action;
    const char* banner;
    int defines, destroys, creates, autostarts;
  };
  const Case cases[] = {
      {"lvp-new", Seed::None, true, false, false, LvAction::Create, "created", 1, 0, 1, 1},
      {"lvp-same", Seed::Same, true, true, true, LvAction::Nothing, "is unchanged", 0, 0, 0, 0},
      {"lvp-stopped", Seed::Same, true, false, true, LvAction::BringUp, "started", 0, 0, 1, 0},
      {"lvp-manual", Seed::Same, true, true, false, LvAction::BringUp, "marked for autostart", 0, 0,
       0, 1},
      {"lvp-idle", Seed::Same, true, false, false, LvAction::BringUp, "started", 0, 0, 1, 1},
      // Portgroups alone differ: they go into the running network.
      {"lvp-other", Seed::Other, true, true, true, LvAction::Update, "updated", 1, 0, 0, 0},
      {"lvp-other-stopped", Seed::Other, true, false, true, LvAction::Update, "updated", 1, 0, 1,
       1},
      {"lvp-transient", Seed::Same, false, true, false, LvAction::Update, "updated", 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.seed != Seed::None) {
      seed(network(c.name, c.seed == Seed::Same ? kNewVlans : kOldVlans), c.running, c.persistent);
      if (c.persistent) setAutostart(c.name, c.autostart);
    }
    const skarnwell::LibvirtApi api = DaemonLike::table(*loaded);
    Planned p = plannedImport(&api, network(c.name, kNewVlans));
    EXPECT_EQ(p.action, c.action) << p.log;
    EXPECT_TRUE(has(p.banner, c.banner)) << p.banner;
    EXPECT_EQ((std::vector{DaemonLike::defines, DaemonLike::destroys, DaemonLike::creates,
                           DaemonLike::autostarts}),
              (std::vector{c.defines, c.destroys, c.creates, c.autostarts}));
    EXPECT_EQ(has(p.log, "[DEBUG] LvClient.addNet: Network '" + std::string(c.name) +
                             "' is unchanged; nothing to do.\n"),
              c.action == LvAction::Nothing)
        << p.log;
    EXPECT_FALSE(has(p.log, "[ERROR]")) << p.log;
    NetState s = state(c.name);
    EXPECT_TRUE(s.persistent && s.active && s.autostart);
    // The test driver shows a network that ran before with the definition it
    // last ran with (see above).
    if (c.seed != Seed::Other || !c.running) {
      EXPECT_TRUE(has(s.liveXml, "Backup (40)")) << s.liveXml;
    }
  }
}

// The live way is taken while its changes times the network's portgroups
// stay within kMostLivePortGroupWrites, counting the portgroups the running
// network has before the changes as well as after them: libvirt writes its
// whole state on each change, and a delete writes what is still there.
TEST_F(LvConvergeTest, LiveChangesAreBoundedByTheLargerNetwork) {
  auto vlans = [](int n, int from = 0) {
    std::vector<Vid> out;
    for (int i = from; i < n; ++i) {
      out.push_back({"V (" + std::to_string(i + 1) + ")", static_cast<uint16_t>(i + 1)});
    }
    return out;
  };
  struct Case {
    const char* name;
    int running, wanted;
    std::optional<size_t> liveEdits;  // none: the network is restarted
  };
  const Case cases[] = {
      {"all 400 removed", 400, 0, std::nullopt},
      {"one of 400 removed", 400, 399, 2},
      {"300 added", 0, 300, 301},
      {"400 added", 0, 400, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string was = render(network("lvp-bound", vlans(c.running)));
    skarnwell::LvExistingNet existing;
    existing.running = existing.persistent = existing.autostart = true;
    existing.storedXML = was;
    existing.runningXML = was;
    const std::string doc = render(network("lvp-bound", vlans(c.wanted)));
    auto [st, log] = logged([&]() -> Status {
      const skarnwell::LvPlan plan = skarnwell::planImport(
          "lvp-bound", doc, std::optional(std::move(existing)), *log_, nullptr);
      EXPECT_EQ(plan.action, skarnwell::LvAction::Update);
      EXPECT_EQ(plan.live ? std::optional(plan.live->size()) : std::nullopt, c.liveEdits);
      return {};
    });
    EXPECT_TRUE(st) << log;
  }
}

// A portgroup change that libvirt refuses in the running network falls back
// to the restart, which gives the new definition all the same.
TEST_F(LvConvergeTest, RefusedLiveChangeRestartsTheNetwork) {
  auto loaded = skarnwell::loadLibvirt();
  ASSERT_TRUE(loaded) << loaded.error().text;
  seed(network("lvp-refused", kOldVlans), true);
  setAutostart("lvp-refused", true);
  const skarnwell::LibvirtApi api = DaemonLike::table(*loaded);
  DaemonLike::updateFails = true;
  Planned p = plannedImport(&api, network("lvp-refused", kNewVlans));
  DaemonLike::updateFails = false;
  EXPECT_EQ((std::vector{DaemonLike::updates, DaemonLike::destroys, DaemonLike::creates}),
            (std::vector{1, 1, 1}));
  EXPECT_TRUE(has(p.log,
                  "[ERROR] LvClient.addNet: Received error when changing a portgroup of network "
                  "'lvp-refused': virError(Code=36, Domain=19, Message='invalid network pointer "
                  "in virNetworkUpdate')\n"))
      << p.log;
  EXPECT_TRUE(has(p.log, "Stopping to restart.")) << p.log;
  NetState s = state("lvp-refused");
  EXPECT_TRUE(s.active && s.autostart);
}

// Where the stored definition cannot be had, the import stores it again and
// restarts it, as it did before it compared; the debug line says why. The test
// driver itself refuses the inactive definition.
TEST_F(LvConvergeTest, DefinitionNotReadBackIsStoredAgain) {
  seed(network("lvp-unread", kNewVlans), true);
  setAutostart("lvp-unread", true);
  auto loaded = skarnwell::loadLibvirt();
  ASSERT_TRUE(loaded);
  Planned p = plannedImport(*loaded, network("lvp-unread", kNewVlans));
  EXPECT_EQ(p.action, skarnwell::LvAction::Update);
  EXPECT_TRUE(has(p.log,
                  "[DEBUG] LvClient.addNet: Cannot read the stored definition of network "
                  "'lvp-unread', storing it again: virError(Code="))
      << p.log;
  EXPECT_TRUE(has(p.log, "Stopping to restart.")) << p.log;
  EXPECT_TRUE(state("lvp-unread").active);
}

}  // namespace
