// LvClient against libvirt's built-in test driver. The test driver keeps one
// shared state while any connection to test:///default is open, so each test
// holds its own connection for inspection and the client shares its state;
// closing the last connection resets it for the next test.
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

#include "base/textsafe.h"
#include "libvirt/libvirt_api.h"
#include "libvirt/lvclient.h"
#include "libvirt/lvplan.h"
#include "lvtypes/xml.h"
#include "term/log.h"

namespace {

using skarnwell::Logger;
using skarnwell::LvClient;
using skarnwell::LvError;
using skarnwell::Status;

constexpr const char* kTestUri = "test:///default";

struct Vid {
  std::string name;
  uint16_t id;
};

// A definition shaped like the builder's: one portgroup per VLAN and a trunk.
lvtypes::CloudNetwork network(const std::string& name, const std::vector<Vid>& vlans,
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

std::string render(const lvtypes::CloudNetwork& net) {
  auto doc = lvtypes::Render(net, "", "  ");
  EXPECT_TRUE(doc) << doc.error();
  return doc ? *doc : std::string();
}

const std::vector<Vid> kOldVlans = {{"Storage (20)", 20}};
const std::vector<Vid> kNewVlans = {{"Guests (30)", 30}, {"Backup (40)", 40}};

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

// The client library's calls, as DaemonLike gives them, with start and
// autostart able to fail: a failing call hands the real one a null handle, so
// libvirt itself sets the last error that the client copies.
struct StartFaults {
  static inline skarnwell::LibvirtApi daemon{};
  static inline int createFailures = 0;
  static inline bool autostart = false;

  static int networkCreate(virNetworkPtr net) {
    const bool fails = createFailures > 0;
    if (fails) --createFailures;
    return daemon.networkCreate(fails ? nullptr : net);
  }
  static int networkSetAutostart(virNetworkPtr net, int on) {
    return daemon.networkSetAutostart(autostart ? nullptr : net, on);
  }
  static skarnwell::LibvirtApi table(const skarnwell::LibvirtApi* real) {
    daemon = DaemonLike::table(real);
    skarnwell::LibvirtApi api = daemon;
    api.networkCreate = &StartFaults::networkCreate;
    api.networkSetAutostart = &StartFaults::networkSetAutostart;
    return api;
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

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(LvErrorText, ShowsCodeDomainAndMessageUnchanged) {
  EXPECT_EQ((LvError{43, 19, "Network not found: no network with matching name 'x'", 2}.text()),
            "virError(Code=43, Domain=19, Message='Network not found: no network with matching "
            "name 'x'')");
  EXPECT_EQ((LvError{-1, -1, "", 0}.text()), "virError(Code=-1, Domain=-1, Message='')");
}

TEST(LibvirtLoader, MissingOrBrokenLibraryIsAClearError) {
  auto missing = skarnwell::openLibvirtApi("libskarnwell-absent.so.0");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().text.starts_with(
      "virError(Code=-1, Domain=-1, Message='cannot load libskarnwell-absent.so.0: "))
      << missing.error().text;

  // A library that loads but is not libvirt.
  auto wrong = skarnwell::openLibvirtApi("libc.so.6");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().text,
            "virError(Code=-1, Domain=-1, Message='cannot load libc.so.6: symbol virInitialize "
            "not found')");
}

TEST(LibvirtLoader, LoadsOnceAndSilencesLibvirt) {
  auto first = skarnwell::loadLibvirt();
  ASSERT_TRUE(first) << first.error().text;
  auto second = skarnwell::loadLibvirt();
  ASSERT_TRUE(second);
  EXPECT_EQ(*first, *second);

  // With the error handler replaced, a failing call prints nothing itself.
  ::testing::internal::CaptureStderr();
  virNetworkPtr none = (*first)->networkLookupByName(nullptr, "x");
  std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(printed, "");
  virResetLastError();
}

TEST_F(LvClientTest, ConnectFailureIsLoggedAndReturned) {
  LvClient lv("test:///skarnwell/absent/config.xml", &*log_, skarnwell::loadLibvirt());
  auto [st, out] = logged([&] { return lv.connect(); });
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().text.starts_with("virError(Code=")) << st.error().text;
  EXPECT_TRUE(has(
      out, "[ERROR] LvClient.connect: Received error when connecting: " + st.error().text + "\n"))
      << out;
  // Nothing to close after a failed connect, and an import is refused.
  auto [closed, closeLog] = logged([&] { return lv.close(); });
  EXPECT_TRUE(closed);
  EXPECT_EQ(closeLog, "");
  EXPECT_FALSE(lv.findNet("x"));
  EXPECT_FALSE(lv.addNet("<network/>", std::nullopt));
}

TEST_F(LvClientTest, CloseWithoutConnectionDoesNothing) {
  LvClient lv(kTestUri, &*log_, skarnwell::loadLibvirt());
  EXPECT_TRUE(lv.close());
  ASSERT_TRUE(lv.connect());
  EXPECT_TRUE(lv.close());
  EXPECT_TRUE(lv.close());
}

TEST_F(LvClientTest, EmptyUriLeavesTheChoiceToLibvirt) {
  seed(network("lvc-default-uri", kOldVlans), false);
  const char* saved = std::getenv("LIBVIRT_DEFAULT_URI");
  std::optional<std::string> restore = saved ? std::optional<std::string>(saved) : std::nullopt;
  setenv("LIBVIRT_DEFAULT_URI", kTestUri, 1);
  LvClient lv("", &*log_, skarnwell::loadLibvirt());
  auto connected = lv.connect();
  if (restore) {
    setenv("LIBVIRT_DEFAULT_URI", restore->c_str(), 1);
  } else {
    unsetenv("LIBVIRT_DEFAULT_URI");
  }
  ASSERT_TRUE(connected) << connected.error().text;
  // The client reached the shared test state: the seeded network is found.
  auto [st, out] = importOn(lv, network("lvc-default-uri", kNewVlans));
  EXPECT_TRUE(st) << st.error().text;
  EXPECT_TRUE(has(out, "Found existing network 'lvc-default-uri'")) << out;
}

TEST_F(LvClientTest, NewNetworkIsStoredStartedAndAutostarted) {
  auto [st, out] = import(network("lvc-new", kNewVlans));
  ASSERT_TRUE(st) << st.error().text;
  EXPECT_TRUE(has(out, "[DEBUG] LvClient.addNet: Network does not previously exist.\n")) << out;
  EXPECT_FALSE(has(out, "Found existing")) << out;
  EXPECT_FALSE(has(out, "[ERROR]")) << out;

  NetState s = state("lvc-new");
  EXPECT_TRUE(s.exists && s.persistent && s.active && s.autostart);
  EXPECT_TRUE(has(s.liveXml, "<portgroup name='Guests (30)'>")) << s.liveXml;
  EXPECT_TRUE(has(s.liveXml, "<portgroup name='TRUNKED'>")) << s.liveXml;
}

// A network of the same name that is already there, in each state it can be
// in, keeps its identity, takes the new definition and runs afterwards.
TEST_F(LvClientTest, ReimportRunsTheNewDefinition) {
  struct Case {
    const char* name;
    bool persistent;
    bool running;
  };
  const Case cases[] = {
      {"lvc-running", true, true},
      {"lvc-stopped", true, false},
      {"lvc-transient", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seed(network(c.name, kOldVlans), c.running, c.persistent);
    const std::string uuid = state(c.name).uuid;
    ASSERT_FALSE(uuid.empty());

    auto [st, out] = import(network(c.name, kNewVlans));
    ASSERT_TRUE(st) << st.error().text << "\n" << out;
    EXPECT_FALSE(has(out, "does not previously exist")) << out;
    EXPECT_FALSE(has(out, "[ERROR]")) << out;
    EXPECT_EQ(has(out, "[DEBUG] LvClient.addNet: Found existing network '" + std::string(c.name) +
                           "'. Stopping to restart.\n"),
              c.running)
        << out;

    NetState s = state(c.name);
    EXPECT_TRUE(s.persistent && s.active && s.autostart);
    EXPECT_EQ(s.uuid, uuid);
    // The test driver keeps the definition a network was started with across
    // a stop and a start, so only a network that was not running shows the
    // new one here; the end-to-end tests check that case on a real daemon.
    if (!c.running) {
      EXPECT_TRUE(has(s.liveXml, "<portgroup name='Backup (40)'>")) << s.liveXml;
      EXPECT_FALSE(has(s.liveXml, "Storage (20)")) << s.liveXml;
    }
  }
}

TEST_F(LvClientTest, RejectedDefinitionEndsTheImportAndKeepsWhatRuns) {
  struct Case {
    const char* what;
    bool existing;
    std::string doc;  // empty: rendered from the record
  };
  const Case cases[] = {
      {"malformed document", false, "<network><name>lvc-bad</name>"},
      {"unknown forward mode over a running network", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = c.existing ? "lvc-kept" : "lvc-bad";
    if (c.existing) seed(network(name, kOldVlans), true);
    auto net = network(name, kNewVlans, c.existing ? "no-such-mode" : "bridge");

    LvClient lv(kTestUri, &*log_, skarnwell::loadLibvirt());
    ASSERT_TRUE(lv.connect());
    auto [st, out] = importOn(lv, net, c.doc.empty() ? std::nullopt : std::optional(c.doc));
    ASSERT_FALSE(st);
    EXPECT_TRUE(st.error().text.starts_with("virError(Code=")) << st.error().text;
    // libvirt's message may span lines (a parser's excerpt); the log line keeps to one.
    EXPECT_TRUE(has(out,
                    "[ERROR] LvClient.addNet: Received error when creating network from "
                    "XML: " +
                        skarnwell::oneLine(st.error().text) + "\n"))
        << out;
    EXPECT_FALSE(has(out, "Stopping to restart")) << out;

    NetState s = state(name);
    EXPECT_EQ(s.exists, c.existing);
    if (c.existing) {
      EXPECT_TRUE(s.active);
      EXPECT_TRUE(has(s.liveXml, "Storage (20)")) << s.liveXml;
    }
  }
}

// A network that does not start, or cannot be marked for autostart, fails
// the import and gives the previous network back: a new one is removed, one
// that ran runs its previous definition again with its autostart flag. When
// the way back fails too, the error says in which state the network is.
TEST_F(LvClientTest, FailedStartOrAutostartGivesThePreviousNetworkBack) {
  auto loaded = skarnwell::loadLibvirt();
  ASSERT_TRUE(loaded) << loaded.error().text;
  const skarnwell::LibvirtApi api = StartFaults::table(*loaded);
  const std::string invalidCreate =
      "virError(Code=36, Domain=19, Message='invalid network pointer in virNetworkCreate')";
  const std::string invalidAutostart =
      "virError(Code=36, Domain=19, Message='invalid network pointer in virNetworkSetAutostart')";
  struct Case {
    const char* name;
    bool wasRunning;
    int createFailures;  // the first so many starts fail
    bool autostartFails;
    std::string error;
    bool existsAfter;
  };
  const Case cases[] = {
      {"lvc-nostart-new", false, 1, false,
       "starting network 'lvc-nostart-new' failed: " + invalidCreate +
           "; the network has been removed again",
       false},
      {"lvc-nostart-restarted", true, 1, false,
       "starting network 'lvc-nostart-restarted' failed: " + invalidCreate +
           "; the previous definition runs again",
       true},
      {"lvc-noautostart-new", false, 0, true,
       "marking network 'lvc-noautostart-new' for autostart failed: " + invalidAutostart +
           "; the network has been removed again",
       false},
      {"lvc-noautostart", true, 0, true,
       "marking network 'lvc-noautostart' for autostart failed: " + invalidAutostart +
           "; the previous definition runs again, but setting its autostart flag back failed: " +
           invalidAutostart,
       true},
      {"lvc-nostart-twice", true, 2, false,
       "starting network 'lvc-nostart-twice' failed: " + invalidCreate +
           "; giving the previous network back failed too: " + invalidCreate +
           "; the network is stopped",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.wasRunning) seed(network(c.name, kOldVlans), true);
    StartFaults::createFailures = c.createFailures;
    StartFaults::autostart = c.autostartFails;
    LvClient lv(kTestUri, &*log_, &api);
    ASSERT_TRUE(lv.connect());
    auto [st, out] = importOn(lv, network(c.name, kNewVlans));
    StartFaults::createFailures = 0;
    StartFaults::autostart = false;

    ASSERT_FALSE(st) << out;
    EXPECT_EQ(st.error().text, c.error) << out;
    EXPECT_TRUE(has(out, "[DEBUG] LvClient.addNet: Giving back the previous state of network '" +
                             std::string(c.name) + "'.\n"))
        << out;
    NetState s = state(c.name);
    EXPECT_EQ(s.exists, c.existsAfter);
    if (c.existsAfter && c.createFailures < 2 && !c.autostartFails) {
      EXPECT_TRUE(s.persistent && s.active) << s.liveXml;
      EXPECT_TRUE(has(s.liveXml, "Storage (20)")) << s.liveXml;
      EXPECT_FALSE(has(s.liveXml, "Backup (40)")) << s.liveXml;
      EXPECT_FALSE(s.autostart);
    }
    if (c.createFailures == 2) {
      EXPECT_FALSE(s.active);
    }
    EXPECT_TRUE(lv.close());
  }
}

// The calls as DaemonLike gives them, with a stop that another client makes
// first, or that fails. A daemon then refuses the stop with libvirt's
// "Requested operation is not valid"; the test driver stops a stopped
// network without a word, so the refusal comes from starting a running one.
struct OtherClient {
  static inline skarnwell::LibvirtApi daemon{};
  static inline bool fails = false;
  static inline virNetworkPtr running = nullptr;
  static int destroy(virNetworkPtr net) {
    if (fails) return daemon.networkDestroy(nullptr);
    EXPECT_EQ(daemon.networkDestroy(net), 0);
    EXPECT_EQ(daemon.networkCreate(running), -1);
    return -1;
  }
  static int setAutostartNot(virNetworkPtr, int) { return 0; }
  // Another client starts the network just before the import's own start,
  // which libvirt then refuses as the start of an active network.
  static int startedMeanwhile(virNetworkPtr net) {
    EXPECT_EQ(daemon.networkCreate(net), 0);
    return daemon.networkCreate(net);
  }
  // The stop races another client's, or with starts, the start does.
  static skarnwell::LibvirtApi table(const skarnwell::LibvirtApi* real, bool starts = false) {
    daemon = DaemonLike::table(real);
    skarnwell::LibvirtApi api = daemon;
    if (starts) {
      api.networkCreate = &OtherClient::startedMeanwhile;
    } else {
      api.networkDestroy = &OtherClient::destroy;
    }
    return api;
  }
};

// A network that another client stopped between the lookup and the stop is
// started with the new definition; a stop that fails otherwise leaves the
// network running as it was.
TEST_F(LvClientTest, NetworkStoppedMeanwhileIsStarted) {
  auto loaded = skarnwell::loadLibvirt();
  ASSERT_TRUE(loaded) << loaded.error().text;
  const skarnwell::LibvirtApi api = OtherClient::table(*loaded);
  for (bool fails : {false, true}) {
    const std::string name = fails ? "lvc-nostop" : "lvc-stopped-meanwhile";
    SCOPED_TRACE(name);
    seed(network(name, kOldVlans), true);
    seed(network("lvc-busy", kOldVlans), true);
    OtherClient::running = virNetworkLookupByName(conn_, "lvc-busy");
    OtherClient::fails = fails;
    LvClient lv(kTestUri, &*log_, &api);
    ASSERT_TRUE(lv.connect());
    auto [st, out] = importOn(lv, network(name, kNewVlans));
    OtherClient::fails = false;
    virNetworkFree(OtherClient::running);
    remove("lvc-busy");
    NetState s = state(name);
    EXPECT_TRUE(s.active && s.persistent);
    if (!fails) {
      ASSERT_TRUE(st) << st.error().text << "\n" << out;
      EXPECT_TRUE(has(out,
                      "[DEBUG] LvClient.addNet: Network 'lvc-stopped-meanwhile' was stopped "
                      "meanwhile: virError(Code=55, Domain=12, Message='Requested operation "
                      "is not valid: "))
          << out;
      EXPECT_TRUE(s.autostart);
    } else {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().text,
                "stopping network 'lvc-nostop' failed: virError(Code=36, Domain=19, "
                "Message='invalid network pointer in virNetworkDestroy'); the previous "
                "definition is stored again, and the network ran on");
      EXPECT_TRUE(has(s.liveXml, "Storage (20)")) << s.liveXml;
    }
    EXPECT_TRUE(lv.close());
  }
}

// A network that another client started between the stop (or the store of
// a new one) and the start runs the stored definition: the import goes on,
// and neither stops it again nor gives the previous network back.
TEST_F(LvClientTest, NetworkStartedMeanwhileIsNoError) {
  auto loaded = skarnwell::loadLibvirt();
  ASSERT_TRUE(loaded) << loaded.error().text;
  const skarnwell::LibvirtApi api = OtherClient::table(*loaded, true);
  for (bool existed : {false, true}) {
    const std::string name = existed ? "lvc-started-meanwhile" : "lvc-started-first";
    SCOPED_TRACE(name);
    if (existed) seed(network(name, kOldVlans), true);
    LvClient lv(kTestUri, &*log_, &api);
    ASSERT_TRUE(lv.connect());
    auto [st, out] = importOn(lv, network(name, kNewVlans));
    ASSERT_TRUE(st) << st.error().text << "\n" << out;
    EXPECT_TRUE(has(out, "[DEBUG] LvClient.addNet: Network '" + name +
                             "' was started meanwhile: virError(Code=55, Domain="))
        << out;
    EXPECT_FALSE(has(out, "Giving back")) << out;
    NetState s = state(name);
    EXPECT_TRUE(s.active && s.persistent && s.autostart);
    EXPECT_TRUE(has(DaemonLike::running[name], "Guests (30)")) << DaemonLike::running[name];
    EXPECT_TRUE(lv.close());
  }
}

// Success is reported only once libvirt holds what the import made: each way
// it may not is named in the error, and nothing is given back (another client
// made the difference).
TEST_F(LvClientTest, ImportFailsWhenLibvirtDoesNotHoldItsOutcome) {
  auto loaded = skarnwell::loadLibvirt();
  ASSERT_TRUE(loaded) << loaded.error().text;
  skarnwell::LibvirtApi noAutostart = DaemonLike::table(*loaded);
  noAutostart.networkSetAutostart = &OtherClient::setAutostartNot;
  // The test driver on its own runs the definition a network last ran with.
  const skarnwell::LibvirtApi& keepsRunning = **loaded;
  struct Case {
    const char* name;
    const skarnwell::LibvirtApi* api;
    const char* missing;
  };
  const Case cases[] = {
      {"lvc-noflag", &noAutostart, "it is not marked for autostart"},
      {"lvc-oldrun", &keepsRunning, "its running definition is not the new one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seed(network(c.name, kOldVlans), true);
    LvClient lv(kTestUri, &*log_, c.api);
    ASSERT_TRUE(lv.connect());
    auto [st, out] = importOn(lv, network(c.name, kNewVlans));
    ASSERT_FALSE(st) << out;
    EXPECT_EQ(st.error().text, "libvirt does not hold what the import made of network '" +
                                   std::string(c.name) + "': " + c.missing);
    EXPECT_FALSE(has(out, "Giving back")) << out;
    EXPECT_TRUE(lv.close());
  }
}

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
