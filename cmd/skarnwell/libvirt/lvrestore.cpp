#include "libvirt/lvrestore.h"

#include <fmt/format.h>

#include <string>

#include "libvirt/defcompare.h"
#include "libvirt/libxml_api.h"

namespace skarnwell {
namespace {

// The outcome of one call of the way back: nothing, or libvirt's error,
// logged.
Status checked(const LvCalls& lv, bool ok, std::string_view what) {
  if (ok) return {};
  LvError e = lastError(lv.api);
  lv.log.error("LvClient.addNet: Received error when {}: {}", what, e.text());
  return std::unexpected(e.toError());
}

// Stops the network the import started; one that is not running is fine.
Status stopNew(const LvCalls& lv, virNetworkPtr net) {
  const int active = lv.api.networkIsActive(net);
  if (active == 0) return {};
  return checked(lv, active == 1 && lv.api.networkDestroy(net) == 0,
                 "stopping the new definition again");
}

Status defineAgain(const LvCalls& lv, const std::string& xml, NetworkHandle& out) {
  out = NetworkHandle(lv.api.networkDefineXML(lv.conn, xml.c_str()), NetworkFree{&lv.api});
  return checked(lv, out != nullptr, "storing the previous definition again");
}

// A persistent network: its definitions stored again, started again when the
// import stopped it, its autostart flag as it was. back says whether all
// but the flag came back.
Status restorePersistent(const LvCalls& lv, const LvExistingNet& was, bool stopped, bool& back) {
  if (!was.storedXML) return fail("its previous definition could not be read");
  NetworkHandle net;
  const bool runAgain = stopped && was.running;
  // A network that ran another definition than the one stored runs that one again.
  const std::string& first = runAgain && was.runningXML ? *was.runningXML : *was.storedXML;
  if (auto ok = defineAgain(lv, first, net); !ok) return ok;
  if (runAgain) {
    if (auto ok = checked(lv, lv.api.networkCreate(net.get()) == 0,
                          "starting the previous definition again");
        !ok) {
      return ok;
    }
    if (first != *was.storedXML) {
      if (auto ok = defineAgain(lv, *was.storedXML, net); !ok) return ok;
    }
  }
  back = true;
  return checked(lv, lv.api.networkSetAutostart(net.get(), was.autostart ? 1 : 0) == 0,
                 "setting the previous autostart flag again");
}

// A transient network (running, nothing stored): what the import stored is
// undefined, and one that was stopped is started again from the definition it
// ran.
Status restoreTransient(const LvCalls& lv, virNetworkPtr net, const LvExistingNet& was,
                        bool stopped) {
  if (auto ok = checked(lv, lv.api.networkUndefine(net) == 0, "removing the new definition");
      !ok || !stopped) {
    return ok;
  }
  const std::optional<std::string>& xml = was.runningXML ? was.runningXML : was.storedXML;
  if (!xml) return fail("its previous definition could not be read");
  NetworkHandle again(lv.api.networkCreateXML(lv.conn, xml->c_str()), NetworkFree{&lv.api});
  return checked(lv, again != nullptr, "starting the previous definition again");
}

// A running network whose portgroups the import changed in place: the
// changes undone in place (so it never stops and libvirt keeps its guests'
// ports), checked, and the previous definition stored again.
Status undoLive(const LvCalls& lv, virNetworkPtr net, const LvExistingNet& was) {
  if (!was.runningXML || !was.storedXML) return fail("its previous definition could not be read");
  auto xml = loadLibxml();
  if (!xml) return std::unexpected(xml.error());
  auto wanted = parseLibvirtForm(**xml, *was.runningXML);
  if (!wanted) return std::unexpected(wanted.error());
  // Round 0 reads what runs and undoes what differs; round 1 checks the outcome.
  for (int round = 0; round < 2; ++round) {
    auto text = definitionOf(lv, net, 0);
    if (!text) return std::unexpected(text.error());
    auto running = parseLibvirtForm(**xml, *text);
    if (!running) return std::unexpected(running.error());
    if (running->anyOrder == wanted->anyOrder) {
      NetworkHandle again;
      if (auto ok = defineAgain(lv, *was.storedXML, again); !ok) return ok;
      return checked(lv, lv.api.networkSetAutostart(again.get(), was.autostart ? 1 : 0) == 0,
                     "setting the previous autostart flag again");
    }
    auto edits = round == 0 ? portGroupEdits(*running, *wanted) : std::nullopt;
    if (!edits) break;
    size_t applied = 0;
    if (auto ok = changePortGroupsLive(lv, net, *edits, nullptr, applied); !ok) {
      lv.log.error("LvClient.addNet: Received error when undoing a portgroup change: {}",
                   ok.error().text);
      return ok;
    }
  }
  return fail("the running network does not run its previous portgroups");
}

// What holds when the way back went through.
std::string restoredText(const LvExistingNet* previous, bool stopped) {
  if (!previous) return "the network has been removed again";
  if (!previous->running) return "the previous definition is stored again";
  if (!stopped && !previous->persistent) {
    return "the new definition is removed again, and the network ran on";
  }
  if (!stopped) return "the previous definition is stored again, and the network ran on";
  return "the previous definition runs again";
}

}  // namespace

std::string restorePrevious(const LvCalls& lv, virNetworkPtr net, const std::string& name,
                            const LvExistingNet* previous, bool stopped, bool live) {
  lv.log.debug("LvClient.addNet: Giving back the previous state of network '{}'.", name);
  if (live && previous) {
    if (auto ok = undoLive(lv, net, *previous); ok) return restoredText(previous, true);
    lv.log.debug("LvClient.addNet: Restarting network '{}' with its previous definition.", name);
  }
  Status ok = stopped ? stopNew(lv, net) : Status{};
  bool back = false;
  if (ok) {
    ok = !previous ? checked(lv, lv.api.networkUndefine(net) == 0, "removing the new network again")
         : previous->persistent ? restorePersistent(lv, *previous, stopped, back)
                                : restoreTransient(lv, net, *previous, stopped);
  }
  if (ok) return restoredText(previous, stopped);
  if (back) {
    return fmt::format("{}, but setting its autostart flag back failed: {}",
                       restoredText(previous, stopped), ok.error().text);
  }
  const int active = lv.api.networkIsActive(net);
  const char* state = active == 1   ? "the network runs the new definition"
                      : active == 0 ? "the network is stopped"
                                    : "the network's state is unknown";
  if (!stopped && previous && previous->running && active == 1) {
    state = "the network runs as before, but the new definition is stored";
  }
  return fmt::format("giving the previous network back failed too: {}; {}", ok.error().text, state);
}

}  // namespace skarnwell
