// The import's changes to libvirt, each checked, and the way back: an import
// that does not complete gives the previous network back (see lvrestore.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errs.h"
#include "libvirt/defcompare.h"
#include "libvirt/importsignals.h"
#include "libvirt/libvirt_api.h"
#include "libvirt/lvclient.h"
#include "term/log.h"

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

// A definition libvirt keeps for the network: the stored one
// (VIR_NETWORK_XML_INACTIVE) or the one it runs (0).
Result<std::string> definitionOf(const LvCalls& lv, virNetworkPtr net, unsigned int flags);

// Makes the portgroup changes in the running network, one call each, until
// one fails (its error) or, with signals, a held signal has come after a
// change (nothing; the caller asks signals). applied counts the calls that
// went through.
Status changePortGroupsLive(const LvCalls& lv, virNetworkPtr net,
                            const std::vector<PortGroupEdit>& edits, const ImportSignals* signals,
                            size_t& applied);

// The network's name as an error shows it: one line, cut.
std::string shownName(std::string_view name);

}  // namespace skarnwell
