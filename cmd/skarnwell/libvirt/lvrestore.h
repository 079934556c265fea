// Giving the previous network back after an import changed libvirt and did
// not complete: the definition that was stored (and the one that ran, when
// it ran another), whether it ran, its autostart flag; a network that did not
// exist before is removed again.
#pragma once

#include <optional>
#include <string>

#include "libvirt/lvclient.h"
#include "libvirt/lvimport.h"

namespace skarnwell {

// net is the network the import stored; stopped says whether the import
// stopped the previous network or started the new one (else what runs was
// left alone); live, that the previous network kept running while the import
// changed its portgroups in place: those changes are then undone in place,
// and it is restarted only when that fails. Each failed call is logged. The text says what holds
// afterwards, for the import's error: "the previous definition runs again",
// or why it does not and in which state the network is.
std::string restorePrevious(const LvCalls& lv, virNetworkPtr net, const std::string& name,
                            const LvExistingNet* previous, bool stopped, bool live = false);

}  // namespace skarnwell
