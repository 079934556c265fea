// What an import does to reach the network asked for (stored with the new
// definition, running, autostarted), decided from what libvirt holds under
// its name, and the preview of it that --diff prints.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libvirt/defcompare.h"
#include "libvirt/lvclient.h"
#include "term/log.h"

namespace skarnwell {

enum class LvAction {
  Create,   // no network of that name: store, start, autostart
  Update,   // another definition, or one not compared: store, restart, autostart
  BringUp,  // the same definition, not running or not autostarted
  Nothing,  // the same definition, running and autostarted
};

struct LvPlan {
  LvAction action = LvAction::Create;
  std::vector<std::string> changes;  // for the preview only, one line each
  // For an update of a network that runs its stored definition and differs
  // from the new one in portgroups alone: the changes that go into the
  // running network, which is then not restarted.
  std::optional<std::vector<PortGroupEdit>> live;
};

// How much the portgroup changes of a running network may cost, as the number
// of changes times the network's portgroups (before or after them, whichever
// is more): libvirt writes its whole state
// on each change, about 10 us per portgroup (43 ms per change at 4094), so
// this bound keeps the changes near 1 s; beyond it the restart, some 30 ms of
// downtime, is taken (bench/results.md, "Live portgroup changes").
inline constexpr size_t kMostLivePortGroupWrites = 100'000;

// Compares the new document with the definition libvirt keeps for the
// network found. A debug line names the network and says what the import
// will do, and why a definition is stored again without a comparison. The
// changes are listed only when preview names how to show them.
LvPlan planImport(std::string_view name, std::string_view doc,
                  const std::optional<LvExistingNet>& existing, Logger& log,
                  const ShowNames* preview);

// Does what the plan says with the client and what findNet found: addNet,
// bringUp or nothing.
Status carryOut(LvClient& lv, const LvPlan& plan, std::string_view doc,
                std::optional<LvExistingNet> existing);

// The information banner of an import that went through, with its line feed.
std::string_view importBanner(const LvPlan& plan, const std::optional<LvExistingNet>& existing);

// The preview: a line that names the network and what would happen to it,
// then the changes, each line ending in a line feed.
std::string previewText(std::string_view name, const LvPlan& plan,
                        const std::optional<LvExistingNet>& existing, const ShowNames& show);

}  // namespace skarnwell
