#include "libvirt/lvimport.h"

#include <fmt/format.h>

#include <string>

#include "base/textsafe.h"
#include "libvirt/importsignals.h"
#include "libvirt/lvrestore.h"

namespace skarnwell {

std::string shownName(std::string_view name) {
  return oneLine(cutText(name, kShownServerText));
}

Result<std::string> definitionOf(const LvCalls& lv, virNetworkPtr net, unsigned int flags) {
  LibvirtText xml(lv.api.networkGetXMLDesc(net, flags));
  if (!xml) return std::unexpected(lastError(lv.api).toError());
  return std::string(xml.get());
}

Status changePortGroupsLive(const LvCalls& lv, virNetworkPtr net,
                            const std::vector<PortGroupEdit>& edits, const ImportSignals* signals,
                            size_t& applied) {
  for (const PortGroupEdit& edit : edits) {
    const unsigned int command =
        edit.kind == PortGroupEdit::Kind::Add      ? VIR_NETWORK_UPDATE_COMMAND_ADD_LAST
        : edit.kind == PortGroupEdit::Kind::Delete ? VIR_NETWORK_UPDATE_COMMAND_DELETE
                                                   : VIR_NETWORK_UPDATE_COMMAND_MODIFY;
    if (lv.api.networkUpdate(net, command, VIR_NETWORK_SECTION_PORTGROUP, -1, edit.xml.c_str(),
                             VIR_NETWORK_UPDATE_AFFECT_LIVE) < 0) {
      return std::unexpected(lastError(lv.api).toError());
    }
    ++applied;
    if (signals != nullptr && signals->caught() != 0) return {};
  }
  return {};
}

namespace {

// The definition libvirt stored for the network. A driver that does not tell
// the stored definition apart (libvirt's test driver refuses the flag) gives
// it for a network that does not run; for one that runs, nothing.
Result<std::optional<std::string>> storedDefinition(const LvCalls& lv, virNetworkPtr net) {
  LibvirtText xml(lv.api.networkGetXMLDesc(net, VIR_NETWORK_XML_INACTIVE));
  if (xml) return std::optional<std::string>(xml.get());
  LvError e = lastError(lv.api);
  if (e.Code != VIR_ERR_INVALID_ARG) return std::unexpected(e.toError());
  const int active = lv.api.networkIsActive(net);
  if (active != 0) {
    lv.log.debug("LvClient.addNet: libvirt does not give the stored definition: {}", e.text());
    return std::optional<std::string>();
  }
  auto text = definitionOf(lv, net, 0);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}

// Whether what libvirt stored reads back as the new definition. libvirt 9.0
// writes a portgroup name as it is: one with '&', '<' or '\'' makes the stored
// definition unreadable, and the network would not start from it.
Status storedReadsBack(const LvCalls& lv, virNetworkPtr net, const ParsedDefinition& wanted,
                       const LibxmlApi& xml) {
  auto given = storedDefinition(lv, net);
  if (!given) {
    return fail("libvirt does not give back the definition it stored: " + given.error().text);
  }
  if (!*given) return {};
  const std::string& text = **given;
  auto stored = parseDefinition(xml, text);
  if (!stored) {
    if (auto odd = unfaithfulPortGroupName(wanted.shape)) {
      return fail(fmt::format(
          "libvirt cannot store portgroup name '{}' faithfully: it writes its '{}' as it is, and "
          "the definition it stored does not read back ({})",
          shownName(odd->name), odd->character, stored.error().text));
    }
    return fail("the definition libvirt stored does not read back: " + stored.error().text);
  }
  if (stored->canonical != wanted.canonical || !portGroupNamesReadBack(text, stored->shape)) {
    return fail("the definition libvirt stored is not the one given");
  }
  return {};
}

// The import's changes, one after another; a step that fails or a signal
// between two steps ends it with the previous network given back.
class Replacement {
 public:
  Replacement(const LvCalls& lv, const ImportSignals& signals, virNetworkPtr net, std::string name,
              const LvExistingNet* previous)
      : lv_(lv), signals_(signals), net_(net), name_(std::move(name)), previous_(previous) {}

  // The error of what failed, with what holds after the way back.
  std::unexpected<Error> failed(std::string_view what) {
    const std::string now = restorePrevious(lv_, net_, name_, previous_, stopped_, live_);
    return fail(fmt::format("{}; {}", what, now));
  }
  // Whether a held signal came; the import then goes no further.
  std::optional<std::unexpected<Error>> interrupted() {
    const int sig = signals_.caught();
    if (sig == 0) return std::nullopt;
    lv_.log.error("LvClient.addNet: Received {} before the import of network '{}' was complete.",
                  signalName(sig), name_);
    return failed(fmt::format("the run was interrupted ({}) before the import was complete",
                              signalName(sig)));
  }
  Status interruptedOr() {
    if (auto stop = interrupted()) return *stop;
    return {};
  }
  Status check(const ParsedDefinition& wanted, const LibxmlApi& xml) {
    if (auto ok = storedReadsBack(lv_, net_, wanted, xml); !ok) {
      lv_.log.error("LvClient.addNet: Received error when reading back network '{}': {}", name_,
                    ok.error().text);
      return failed(ok.error().text);
    }
    if (auto stop = interrupted()) return *stop;
    return {};
  }
  Status stop();
  Status start(bool create = true, bool autostart = true);
  // Whether the portgroup changes went into the running network, which then
  // runs the new definition; a failed call is logged.
  bool changedLive(const std::vector<PortGroupEdit>& edits, const ParsedDefinition& wanted,
                   const LibxmlApi& xml);

 private:
  const LvCalls& lv_;
  const ImportSignals& signals_;
  virNetworkPtr net_;
  std::string name_;
  const LvExistingNet* previous_;  // none: the network is new
  bool stopped_ = false;           // the previous network was stopped or the new one started
  bool live_ = false;              // the running network was changed in place, not stopped
};

// Stops the previous network when it runs. One that another client stopped
// since the lookup ("network is not active") is no error.
Status Replacement::stop() {
  if (!previous_) return {};
  if (!previous_->running) {
    lv_.log.debug("LvClient.addNet: Found existing network '{}'. It is not running.", name_);
    return {};
  }
  lv_.log.debug("LvClient.addNet: Found existing network '{}'. Stopping to restart.", name_);
  if (lv_.api.networkDestroy(previous_->handle.get()) == 0) {
    stopped_ = true;
    live_ = false;
    return interruptedOr();
  }
  LvError e = lastError(lv_.api);
  if (e.Code == VIR_ERR_OPERATION_INVALID && lv_.api.networkIsActive(net_) == 0) {
    lv_.log.debug("LvClient.addNet: Network '{}' was stopped meanwhile: {}", name_, e.text());
    stopped_ = true;
    live_ = false;
    return interruptedOr();
  }
  lv_.log.error("LvClient.addNet: Received error when stopping existing network '{}': {}", name_,
                e.text());
  return failed(fmt::format("stopping network '{}' failed: {}", shownName(name_), e.text()));
}

// Starts the new definition and marks it for autostart, each unless told
// otherwise. One that another client started since ("network is already
// running") is no error.
Status Replacement::start(bool create, bool autostart) {
  if (create) {
    lv_.log.debug("LvClient.addNet: Starting network '{}'.", name_);
    stopped_ = true;
    live_ = false;
  }
  if (create && lv_.api.networkCreate(net_) < 0) {
    LvError e = lastError(lv_.api);
    // Another client started it meanwhile: it runs the stored definition,
    // which the check of what libvirt holds confirms.
    if (e.Code == VIR_ERR_OPERATION_INVALID && lv_.api.networkIsActive(net_) == 1) {
      lv_.log.debug("LvClient.addNet: Network '{}' was started meanwhile: {}", name_, e.text());
    } else {
      lv_.log.error("LvClient.addNet: Received error when starting network: {}", e.text());
      return failed(fmt::format("starting network '{}' failed: {}", shownName(name_), e.text()));
    }
  }
  if (auto stop = interrupted()) return *stop;
  if (!autostart) return {};
  lv_.log.debug("LvClient.addNet: Marking network '{}' for autostart.", name_);
  if (lv_.api.networkSetAutostart(net_, 1) < 0) {
    LvError e = lastError(lv_.api);
    lv_.log.error("LvClient.addNet: Received error when enabling autostart of network: {}",
                  e.text());
    return failed(
        fmt::format("marking network '{}' for autostart failed: {}", shownName(name_), e.text()));
  }
  return {};
}

bool Replacement::changedLive(const std::vector<PortGroupEdit>& edits,
                              const ParsedDefinition& wanted, const LibxmlApi& xml) {
  lv_.log.debug("LvClient.addNet: Changing {} portgroups of network '{}' while it runs.",
                edits.size(), name_);
  // From the first change on, the running network is given back by undoing
  // the changes in it, or else by a restart.
  stopped_ = live_ = true;
  size_t applied = 0;
  if (auto ok = changePortGroupsLive(lv_, net_, edits, &signals_, applied); !ok) {
    lv_.log.error("LvClient.addNet: Received error when changing a portgroup of network '{}': {}",
                  name_, ok.error().text);
    return false;
  }
  if (signals_.caught() != 0) return false;
  auto running = definitionOf(lv_, net_, 0);
  auto parsed = running ? parseLibvirtForm(xml, *running) : std::unexpected(running.error());
  if (parsed && parsed->anyOrder == wanted.anyOrder) return true;
  lv_.log.error(
      "LvClient.addNet: Network '{}' does not run the new definition after its live changes: {}",
      name_, parsed ? "its running definition differs" : parsed.error().text);
  return false;
}

}  // namespace

namespace {

// What libvirt holds for the network after the import: the new definition
// stored, running (its portgroups in any order), marked for autostart. Why
// not, or nothing.
std::optional<std::string> missingFromLibvirt(const LvCalls& lv, virNetworkPtr net,
                                              const ParsedDefinition& wanted,
                                              const LibxmlApi& xml) {
  int autostart = 0;
  const int active = lv.api.networkIsActive(net);
  if (active < 0 || lv.api.networkGetAutostart(net, &autostart) < 0) {
    return "its state cannot be read: " + lastError(lv.api).text();
  }
  if (active != 1) return "it is not running";
  if (autostart != 1) return "it is not marked for autostart";
  auto stored = storedDefinition(lv, net);
  if (!stored) return "its stored definition cannot be read: " + stored.error().text;
  if (*stored) {
    auto heldStored = parseLibvirtForm(xml, **stored);
    if (!heldStored || heldStored->canonical != wanted.canonical) {
      return "its stored definition is not the new one";
    }
  }
  auto running = definitionOf(lv, net, 0);
  if (!running) return "its running definition cannot be read: " + running.error().text;
  auto heldRunning = parseLibvirtForm(xml, *running);
  if (!heldRunning || heldRunning->anyOrder != wanted.anyOrder) {
    return "its running definition is not the new one";
  }
  return std::nullopt;
}

Status checkHeld(const LvCalls& lv, virNetworkPtr net, const std::string& name,
                 const ParsedDefinition& wanted, const LibxmlApi& xml) {
  auto missing = missingFromLibvirt(lv, net, wanted, xml);
  if (!missing) return {};
  lv.log.error("LvClient.addNet: Network '{}' is not as the import left it: {}", name, *missing);
  return fail(fmt::format("libvirt does not hold what the import made of network '{}': {}",
                          shownName(name), *missing));
}

// Defines the document as a persistent network.
Result<NetworkHandle> storeNet(const LvCalls& lv, std::string_view doc) {
  lv.log.debug("LvClient.addNet: Storing the new definition.");
  const std::string text(doc);
  NetworkHandle net(lv.api.networkDefineXML(lv.conn, text.c_str()), NetworkFree{&lv.api});
  if (!net) {
    LvError e = lastError(lv.api);
    lv.log.error("LvClient.addNet: Received error when creating network from XML: {}", e.text());
    return std::unexpected(e.toError());
  }
  return net;
}

}  // namespace

Result<ParsedDefinition> wantedDefinition(std::string_view doc) {
  auto xml = loadLibxml();
  if (!xml) return std::unexpected(xml.error());
  return parseDefinition(**xml, asLibvirtReadsBack(doc));
}

Status replaceNet(const LvCalls& lv, const ImportSignals& signals, std::string_view doc,
                  const LvExistingNet* previous, const std::vector<PortGroupEdit>* live) {
  auto xml = loadLibxml();
  if (!xml) return std::unexpected(xml.error());
  auto stored = storeNet(lv, doc);
  if (!stored) return std::unexpected(stored.error());
  const char* name = lv.api.networkGetName(stored->get());
  if (name == nullptr) {
    LvError e = lastError(lv.api);
    lv.log.error("LvClient.addNet: Received error when getting new network name: {}", e.text());
    return Replacement(lv, signals, stored->get(), "", previous).failed(e.text());
  }
  Replacement step(lv, signals, stored->get(), name, previous);
  auto wanted = wantedDefinition(doc);
  if (!wanted) {
    lv.log.error("LvClient.addNet: Received error when reading the new definition: {}",
                 wanted.error().text);
    return step.failed(wanted.error().text);
  }
  if (auto ok = step.check(*wanted, **xml); !ok) return ok;
  if (live != nullptr && step.changedLive(*live, *wanted, **xml)) {
    if (auto ok = step.start(false, !previous->autostart); !ok) return ok;
    return checkHeld(lv, stored->get(), name, *wanted, **xml);
  }
  if (auto stop = step.interrupted()) return *stop;
  if (auto ok = step.stop(); !ok) return ok;
  if (auto ok = step.start(); !ok) return ok;
  return checkHeld(lv, stored->get(), name, *wanted, **xml);
}

Status bringUpNet(const LvCalls& lv, const ImportSignals& signals, const LvExistingNet& existing,
                  const std::string& name, const ParsedDefinition& wanted) {
  auto xml = loadLibxml();
  if (!xml) return std::unexpected(xml.error());
  virNetworkPtr net = existing.handle.get();
  Replacement step(lv, signals, net, name, &existing);
  if (auto ok = step.start(!existing.running, !existing.autostart); !ok) return ok;
  return checkHeld(lv, net, name, wanted, **xml);
}

}  // namespace skarnwell
