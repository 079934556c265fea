// libvirt's default event loop on a thread of its own, and the keepalive it
// drives: a daemon that stops answering fails the call that waits on it.
#pragma once

#include <chrono>
#include <expected>

#include "libvirt/libvirt_api.h"
#include "libvirt/lvclient.h"

namespace skarnwell {

// Registers libvirt's default event loop and runs it on a detached thread,
// once per process; later calls give the first outcome. Must come before the
// first connection is opened, whose keepalive runs on it.
std::expected<void, LvError> startEventLoop(const LibvirtApi& api);

// The keepalive of a bound: a ping after interval seconds of silence, and
// the connection given up after count pings without an answer, so that a
// silent daemon is given up after about interval * (count + 1) seconds, the
// bound itself (at least 2 s).
struct KeepAliveTimes {
  int interval = 0;
  unsigned count = 0;
};
KeepAliveTimes keepAliveTimes(std::chrono::seconds bound);

// Turns libvirt's keepalive on for an open connection. A connection without
// a remote party (the test:/// driver, which has no keepalive) needs none,
// and neither can a daemon too old for it: both are no error.
std::expected<void, LvError> keepAlive(const LibvirtApi& api, virConnectPtr conn,
                                       std::chrono::seconds bound);

}  // namespace skarnwell
