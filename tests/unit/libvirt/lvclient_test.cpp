// LvClient against libvirt's built-in test driver (lvtestdriver.h): the
// connection, the import and what it leaves when libvirt fails it.
#include <gtest/gtest.h>
#include <libvirt/libvirt.h>
#include <libvirt/virterror.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/textsafe.h"
#include "libvirt/libvirt_api.h"
#include "libvirt/lvclient.h"
#include "lvtestdriver.h"
#include "lvtypes/xml.h"
#include "term/log.h"

namespace {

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

TEST(LvErrorText, ShowsCodeDomainAndMessageUnchanged) {
  EXPECT_EQ((LvError{43, 19, "Network not found: no network with matching name 'x'", 2}.text()),
            "virError(Code=43, Domain=19, Message='Network not found: no network with matching "
            "name 'x'')");
  EXPECT_EQ((LvError{-1, -1, "", 0}.text()), "virError(Code=-1, Domain=-1, Message='')");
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

}  // namespace
