/*
 * Decides what an import has to do to a libvirt network and carries that decision out. planImport
 * takes the network found, if there was one, and picks an action by comparing parsed definitions,
 * with helpers for the more involved cases. The plan then goes to carryOut, which calls the
 * client, and to importBanner or previewText, which put it into words. Change lines are collected
 * for a preview only and do not affect the action. A definition that cannot be parsed never fails
 * the plan: the network is then created or stored again.
 */
#include "libvirt/lvplan.h"

#include <fmt/format.h>

#include <algorithm>

namespace skarnwell {
namespace {

// The new definition stored again without a comparison.
LvPlan storeAgain(const ShowNames* preview, std::string_view line) {
  // live stays unset, so carryOut hands addNet no portgroup changes to make in the running
  // network.
  LvPlan plan{LvAction::Update, {}, std::nullopt};
  if (preview != nullptr) plan.changes.emplace_back(line);
  return plan;
}

LvPlan planCreate(std::string_view doc, Logger& log, const ShowNames* preview) {
  LvPlan plan{LvAction::Create, {}, std::nullopt};
  // The parsed document serves only the change lines, so without a preview libxml2 is not loaded
  // here, and with one a document that does not parse still yields Create.
  if (preview == nullptr) return plan;
  auto api = loadLibxml();
  // Nothing to compare with: the names as the document gives them.
  auto wanted = api ? parseDefinition(**api, doc) : std::unexpected(api.error());
  if (!wanted) {
    log.debug("LvClient.addNet: Cannot list the portgroups of the new definition: {}",
              wanted.error().text);
    return plan;
  }
  plan.changes = addedPortGroups(wanted->shape, *preview);
  return plan;
}

// The same definition stored: what is left to do is restarting a network that
// runs another one (stored while it ran), or starting it or setting autostart.
LvPlan planSame(std::string_view name, const LvExistingNet& net, const LibxmlApi& api,
                const ParsedDefinition& wanted, Logger& log, const ShowNames* preview) {
  if (net.runningXML) {
    // A portgroup changed in a running network goes first or last.
    auto running = parseLibvirtForm(api, *net.runningXML);
    // A running definition that does not parse counts as a different one. anyOrder is compared
    // here, not canonical as in planImport, so that a network whose portgroups merely changed
    // places is not restarted.
    if (!running || running->anyOrder != wanted.anyOrder) {
      log.debug(
          "LvClient.addNet: Network '{}' runs another definition than the stored one; restarting "
          "it.",
          name);
      return storeAgain(preview, "~ running definition: not the stored one");
    }
  }
  if (net.running && net.autostart) {
    log.debug("LvClient.addNet: Network '{}' is unchanged; nothing to do.", name);
    return LvPlan{LvAction::Nothing, {}, std::nullopt};
  }
  log.debug(
      "LvClient.addNet: Network '{}' is unchanged (running: {}, autostart: {}); bringing "
      "it up.",
      name, net.running ? "yes" : "no", net.autostart ? "yes" : "no");
  return LvPlan{LvAction::BringUp, {}, std::nullopt};
}

// The portgroup changes that bring the running network to the new definition
// without a restart: when it runs the stored definition, and only portgroups
// differ, and they cost no more than kMostLivePortGroupWrites.
std::optional<std::vector<PortGroupEdit>> liveEdits(std::string_view name, const LvExistingNet& net,
                                                    const LibxmlApi& api,
                                                    const ParsedDefinition& stored,
                                                    const ParsedDefinition& wanted, Logger& log) {
  if (!net.running || !net.runningXML) return std::nullopt;
  auto running = parseLibvirtForm(api, *net.runningXML);
  if (!running || running->anyOrder != stored.anyOrder) return std::nullopt;
  // The edits start from what runs, not from the stored text, because they are applied to the
  // running network.
  auto edits = portGroupEdits(*running, wanted);
  // Each change writes the whole network, which deletes shrink only as they go.
  const size_t most = std::max(running->shape.portgroups.size(), wanted.shape.portgroups.size());
  // With 300 portgroups, 333 edits cost 333 * 300 = 99,900 and can be made live; 334 cost 100,200,
  // which is over the bound of 100,000, so live stays unset and the network is restarted.
  if (!edits || edits->size() * most > kMostLivePortGroupWrites) return std::nullopt;
  log.debug(
      "LvClient.addNet: Network '{}' differs in {} portgroups alone; changing them while it "
      "runs.",
      name, edits->size());
  return edits;
}

}  // namespace

LvPlan planImport(std::string_view name, std::string_view doc,
                  const std::optional<LvExistingNet>& existing, Logger& log,
                  const ShowNames* preview) {
  if (!existing) return planCreate(doc, log, preview);
  constexpr std::string_view kNotCompared = "~ stored definition: not compared";
  if (!existing->storedXML) return storeAgain(preview, kNotCompared);
  auto api = loadLibxml();
  // Each step runs only if the one before it gave a value, so **api is dereferenced only when
  // libxml2 was loaded, and wanted.error() below holds the first failure, whichever step it came
  // from.
  auto stored = api ? parseLibvirtForm(**api, *existing->storedXML) : std::unexpected(api.error());
  auto wanted =
      stored ? parseDefinition(**api, asLibvirtReadsBack(doc)) : std::unexpected(stored.error());
  if (!wanted) {
    log.debug(
        "LvClient.addNet: Cannot compare the stored definition of network '{}', storing it "
        "again: {}",
        name, wanted.error().text);
    return storeAgain(preview, kNotCompared);
  }
  if (!existing->persistent) {
    // A transient network is stored and restarted; the preview says what
    // else changes with it.
    log.debug("LvClient.addNet: Network '{}' is not persistent; storing it.", name);
    LvPlan plan{LvAction::Update, {}, std::nullopt};
    if (preview == nullptr) return plan;
    plan.changes = definitionChanges(*stored, *wanted, *preview);
    plan.changes.emplace_back("~ persistent: no -> yes");
    return plan;
  }
  // Only the stored and the new definition decide between same and different; what the network
  // runs is looked at afterwards, in planSame or liveEdits.
  if (stored->canonical == wanted->canonical) {
    return planSame(name, *existing, **api, *wanted, log, preview);
  }
  log.debug("LvClient.addNet: Stored definition of network '{}' differs; storing the new one.",
            name);
  LvPlan plan{LvAction::Update, {}, std::nullopt};
  if (preview != nullptr) plan.changes = definitionChanges(*stored, *wanted, *preview);
  // Worked out with or without a preview, since carryOut acts on it.
  plan.live = liveEdits(name, *existing, **api, *stored, *wanted, log);
  return plan;
}

// existing has to be the state found before the import: a stopped network gets the started text,
// even if autostart was missing too, but given its state after the start it would get the
// autostart text. planImport yields BringUp only for a network that was found, so existing is set
// where it is dereferenced.
std::string_view importBanner(const LvPlan& plan, const std::optional<LvExistingNet>& existing) {
  switch (plan.action) {
    case LvAction::Create:
      return "Network has been created in libvirt.\n";
    case LvAction::Update:
      return "Network has been updated in libvirt.\n";
    case LvAction::BringUp:
      if (!existing->running) return "Network has been started in libvirt.\n";
      return "Network has been marked for autostart in libvirt.\n";
    case LvAction::Nothing:
      break;
  }
  return "Network is unchanged in libvirt.\n";
}

Status carryOut(LvClient& lv, const LvPlan& plan, std::string_view doc,
                std::optional<LvExistingNet> existing) {
  switch (plan.action) {
    case LvAction::Create:
    case LvAction::Update:
      // addNet gets a pointer into plan, valid as long as plan lives, or nullptr when there are no
      // changes to make in the running network.
      return lv.addNet(doc, std::move(existing), plan.live ? &*plan.live : nullptr);
    case LvAction::BringUp:
      return lv.bringUp(*existing, doc);
    case LvAction::Nothing:
      break;
  }
  return {};
}

std::string previewText(std::string_view name, const LvPlan& plan,
                        const std::optional<LvExistingNet>& existing, const ShowNames& show) {
  std::string what;
  switch (plan.action) {
    case LvAction::Create:
      what = "would be created";
      break;
    case LvAction::Update:
      what = "would be updated";
      break;
    case LvAction::BringUp:
      // planSame gives BringUp only when running or autostart is missing, so the last branch means
      // a running network without autostart.
      what = !existing->running && !existing->autostart
                 ? "would be started and marked for autostart"
             : !existing->running ? "would be started"
                                  : "would be marked for autostart";
      break;
    case LvAction::Nothing:
      what = "is unchanged";
      break;
  }
  // The colon appears only when change lines follow. show is applied to the name alone; the change
  // lines are printed as planImport made them.
  std::string out =
      fmt::format("network '{}' {}{}\n", show(name), what, plan.changes.empty() ? "" : ":");
  for (const std::string& line : plan.changes) {
    out += line;
    out.push_back('\n');
  }
  return out;
}

}  // namespace skarnwell
