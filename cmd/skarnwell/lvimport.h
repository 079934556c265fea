// The import's changes to libvirt, each checked, and the way back: an import
// that does not complete gives the previous network back (see lvrestore.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "defcompare.h"
#include "errs.h"
#include "importsignals.h"
#include "libvirt_api.h"
#include "log.h"
#include "lvclient.h"

namespace skarnwell {

// The connection an import works on.
struct LvCalls {
  const LibvirtApi& api;
  virConnectPtr conn;
  Logger& log;
};

// Stores the new definition, checks that libvirt holds it as given (before
// anything is stopped), stops the previous network when it runs, starts the
// new one and marks it for autostart; then checks that libvirt holds all of
// that. SIGINT, SIGTERM and SIGHUP are held meanwhile. When a step fails or
// a signal came, the previous network is given back and the error says what
// failed and what holds now.
// previous is what the lookup found under the network's name, or none.
// With live, those portgroup changes go into the running network in place of
// the stop and the start, which follow only when a change fails or the
// running definition is not the new one afterwards.
Status replaceNet(const LvCalls& lv, const ImportSignals& signals, std::string_view doc,
                  const LvExistingNet* previous, const std::vector<PortGroupEdit>* live);

// The new document as the import compares it with what libvirt holds (read
// as libvirt will read it back, asLibvirtReadsBack).
Result<ParsedDefinition> wantedDefinition(std::string_view doc);

// Starts the network found when it does not run and marks it for autostart
// when it is not, as replaceNet does, without storing or stopping anything.
Status bringUpNet(const LvCalls& lv, const ImportSignals& signals, const LvExistingNet& existing,
                  const std::string& name, const ParsedDefinition& wanted);

// The network's name as an error shows it: one line, cut.
std::string shownName(std::string_view name);

}  // namespace skarnwell
