// The open of a libvirt connection, within a deadline: libvirt's own open
// waits for the daemon without end, and keepalive (lvevents.h) starts only
// once the connection is open.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "libvirt/libvirt_api.h"
#include "libvirt/lvclient.h"

namespace skarnwell {

// Opens a read-write connection to the daemon that uri names (none: the one
// libvirt picks) on a thread of its own and waits up to bound for it, with
// libvirt's event loop running (lvevents.h); the connection it gives has
// keepalive on, so that every later call ends within about bound too. A
// daemon that has not answered by then (stopped, hung, or a socket that
// accepts and never answers) fails with an error that says so; the open
// goes on beside the run, which ends, and a connection it still gets is
// closed again.
std::expected<virConnectPtr, LvError> openBounded(const LibvirtApi& api,
                                                  const std::optional<std::string>& uri,
                                                  std::chrono::seconds bound);

}  // namespace skarnwell
