// The tests' seam on libvirt's built-in test driver: networks made as the
// builder makes them, a table of calls that answers as a daemon does, and the
// fixture that holds a connection of its own. The test driver keeps one
// shared state while any connection to test:///default is open, so each test
// holds its own connection for inspection and the client shares its state;
// closing the last connection resets it for the next test.
#pragma once

#include <gtest/gtest.h>
#include <libvirt/libvirt.h>
#include <libvirt/virterror.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "libvirt/libvirt_api.h"
#include "libvirt/lvclient.h"
#include "lvtypes/xml.h"
#include "term/log.h"

using skarnwell::Logger;
using skarnwell::LvClient;
using skarnwell::LvError;
using skarnwell::Status;

inline constexpr const char* kTestUri = "test:///default";

struct Vid {
  std::string name;
  uint16_t id;
};

// A definition shaped like the builder's: one portgroup per VLAN and a trunk.
inline lvtypes::CloudNetwork network(const std::string& name, const std::vector<Vid>& vlans,
                                     const std::string& mode = "bridge") {
  lvtypes::CloudNetwork net;
  net.Name = name;
  net.Forwarding = lvtypes::Forwarding{mode};
  net.Bridge = lvtypes::Bridge{"obr0"};
  net.VirtualPort = lvtypes::VirtualPort{"openvswitch"};
  lvtypes::Vlan trunk;
  trunk.Trunk = lvtypes::LvBool{true};
  for (const Vid& v : vlans) {
    auto tag = std::make_shared<lvtypes::VlanTag>();
    tag->ID = v.id;
    lvtypes::PortGroup pg;
    pg.Name = v.name;
    pg.VLANs.push_back(lvtypes::Vlan{{tag}, std::nullopt});
    net.PortGroups.push_back(std::move(pg));
    trunk.Tags.push_back(tag);
  }
  lvtypes::PortGroup all;
  all.Name = "TRUNKED";
  all.VLANs.push_back(std::move(trunk));
  net.PortGroups.push_back(std::move(all));
  return net;
}

inline std::string render(const lvtypes::CloudNetwork& net) {
  auto doc = lvtypes::Render(net, "", "  ");
  EXPECT_TRUE(doc) << doc.error();
  return doc ? *doc : std::string();
}

inline const std::vector<Vid> kOldVlans = {{"Storage (20)", 20}};
inline const std::vector<Vid> kNewVlans = {{"Guests (30)", 30}, {"Backup (40)", 40}};

// What libvirt knows of one network.
struct NetState {
  bool exists = false;
  bool active = false;
  bool persistent = false;
  bool autostart = false;
  std::string uuid;
  std::string liveXml;  // the running definition when active, else the stored one
};

// libvirt's test driver keeps the definition a network was started with
// across a stop and a start, and refuses the flag for the stored definition.
// This table makes it answer as a daemon does: each network's stored
// definition is the one last stored through it, and the one it runs is the
// one stored when it was last started.
// It counts the calls that change what libvirt holds, and can make a
// portgroup change in a running network fail.
struct DaemonLike {
  static inline const skarnwell::LibvirtApi* real = nullptr;
  static inline std::map<std::string, std::string> stored, running;
  static inline int defines = 0, destroys = 0, creates = 0, autostarts = 0, updates = 0;
  static inline bool updateFails = false;

  static std::string nameOf(virNetworkPtr net) {
    const char* name = net != nullptr ? real->networkGetName(net) : nullptr;
    return name != nullptr ? name : "";
  }
  static virNetworkPtr define(virConnectPtr conn, const char* xml) {
    ++defines;
    virNetworkPtr net = real->networkDefineXML(conn, xml);
    if (net != nullptr) stored[nameOf(net)] = xml;
    return net;
  }
  static virNetworkPtr createXML(virConnectPtr conn, const char* xml) {
    virNetworkPtr net = real->networkCreateXML(conn, xml);
    if (net != nullptr) running[nameOf(net)] = xml;
    return net;
  }
  static int destroy(virNetworkPtr net) {
    ++destroys;
    return real->networkDestroy(net);
  }
  static int update(virNetworkPtr net, unsigned int command, unsigned int section, int index,
                    const char* xml, unsigned int flags) {
    ++updates;
    return real->networkUpdate(updateFails ? nullptr : net, command, section, index, xml, flags);
  }
  static int setAutostart(virNetworkPtr net, int on) {
    ++autostarts;
    return real->networkSetAutostart(net, on);
  }
  static int create(virNetworkPtr net) {
    ++creates;
    const int rc = real->networkCreate(net);
    if (rc == 0 && stored.contains(nameOf(net))) running[nameOf(net)] = stored[nameOf(net)];
    return rc;
  }
  static int undefine(virNetworkPtr net) {
    const std::string name = nameOf(net);
    const int rc = real->networkUndefine(net);
    if (rc == 0) stored.erase(name);
    return rc;
  }
  static char* getXMLDesc(virNetworkPtr net, unsigned int flags) {
    const std::string name = nameOf(net);
    const bool active = net != nullptr && real->networkIsActive(net) == 1;
    const auto& known = (flags & VIR_NETWORK_XML_INACTIVE) != 0 || !active ? stored : running;
    if (auto it = known.find(name); it != known.end()) return strdup(it->second.c_str());
    return real->networkGetXMLDesc(net, flags & ~VIR_NETWORK_XML_INACTIVE);
  }
  static skarnwell::LibvirtApi table(const skarnwell::LibvirtApi* api) {
    real = api;
    skarnwell::LibvirtApi t = *api;
    t.networkDefineXML = &DaemonLike::define;
    t.networkCreateXML = &DaemonLike::createXML;
    t.networkCreate = &DaemonLike::create;
    t.networkUndefine = &DaemonLike::undefine;
    t.networkGetXMLDesc = &DaemonLike::getXMLDesc;
    t.networkDestroy = &DaemonLike::destroy;
    t.networkUpdate = &DaemonLike::update;
    t.networkSetAutostart = &DaemonLike::setAutostart;
    defines = destroys = creates = autostarts = updates = 0;
    return t;
  }
};

class LvClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_.emplace(Logger::setup(true, "Skarnwell"));
    DaemonLike::stored.clear();
    DaemonLike::running.clear();
    conn_ = virConnectOpen(kTestUri);
    ASSERT_NE(conn_, nullptr);
  }
  void TearDown() override {
    if (conn_ != nullptr) virConnectClose(conn_);
  }

  // Defines (and optionally starts) a network behind the client's back.
  void seed(const lvtypes::CloudNetwork& net, bool start, bool persistent = true) {
    std::string doc = render(net);
    virNetworkPtr n = persistent ? virNetworkDefineXML(conn_, doc.c_str())
                                 : virNetworkCreateXML(conn_, doc.c_str());
    ASSERT_NE(n, nullptr) << virGetLastErrorMessage();
    if (persistent && start) {
      ASSERT_EQ(virNetworkCreate(n), 0) << virGetLastErrorMessage();
    }
    virNetworkFree(n);
  }

  // Stops and undefines a network behind the client's back.
  void remove(const std::string& name) {
    virNetworkPtr n = virNetworkLookupByName(conn_, name.c_str());
    ASSERT_NE(n, nullptr);
    (void)virNetworkDestroy(n);
    EXPECT_EQ(virNetworkUndefine(n), 0);
    virNetworkFree(n);
  }

  NetState state(const std::string& name) {
    NetState s;
    virNetworkPtr n = virNetworkLookupByName(conn_, name.c_str());
    if (n == nullptr) return s;
    s.exists = true;
    s.active = virNetworkIsActive(n) == 1;
    s.persistent = virNetworkIsPersistent(n) == 1;
    int autostart = 0;
    s.autostart = virNetworkGetAutostart(n, &autostart) == 0 && autostart == 1;
    char uuid[VIR_UUID_STRING_BUFLEN] = {};
    if (virNetworkGetUUIDString(n, uuid) == 0) s.uuid = uuid;
    if (char* xml = virNetworkGetXMLDesc(n, 0)) {
      s.liveXml = xml;
      free(xml);
    }
    virNetworkFree(n);
    return s;
  }

  // Runs f and gives its result with what it wrote to the diagnostic log.
  template <class F>
  std::pair<Status, std::string> logged(F&& f) {
    ::testing::internal::CaptureStderr();
    Status st = f();
    return {st, ::testing::internal::GetCapturedStderr()};
  }

  // The import as the run flow makes it on a connected client: the lookup,
  // the definition rendered with the UUID it found, then storing and starting.
  // doc, when given, is stored in place of the rendered definition.
  std::pair<Status, std::string> importOn(LvClient& lv, lvtypes::CloudNetwork net,
                                          const std::optional<std::string>& doc = std::nullopt) {
    return logged([&]() -> Status {
      auto existing = lv.findNet(net.Name);
      if (!existing) return std::unexpected(existing.error());
      if (*existing) net.UUID = (*existing)->UUID;
      return lv.addNet(doc ? *doc : render(net), std::move(*existing));
    });
  }

  std::pair<Status, std::string> import(const lvtypes::CloudNetwork& net) {
    auto loaded = skarnwell::loadLibvirt();
    EXPECT_TRUE(loaded) << loaded.error().text;
    daemon_ = DaemonLike::table(*loaded);
    LvClient lv(kTestUri, &*log_, &daemon_);
    auto connected = lv.connect();
    EXPECT_TRUE(connected) << connected.error().text;
    auto out = importOn(lv, net);
    EXPECT_TRUE(lv.close());
    return out;
  }

  std::optional<Logger> log_;
  virConnectPtr conn_ = nullptr;
  skarnwell::LibvirtApi daemon_{};
};

inline bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}
