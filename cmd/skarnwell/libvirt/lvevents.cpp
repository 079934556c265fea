#include "libvirt/lvevents.h"

#include <algorithm>
#include <optional>

#include "base/detached.h"

namespace skarnwell {
namespace {

void* runEventLoop(void* p) {
  const auto* api = static_cast<const LibvirtApi*>(p);
  // Each round waits for the next event and handles it; it fails only when
  // the loop itself is broken, which ends the thread. A call that waits on
  // the daemon then still drives its own connection's keepalive.
  while (api->eventRunDefaultImpl() == 0) {
  }
  return nullptr;
}

std::expected<void, LvError> registerAndRun(const LibvirtApi& api) {
  if (api.eventRegisterDefaultImpl() < 0) return std::unexpected(lastError(api));
  if (auto ok = startDetached(runEventLoop, const_cast<LibvirtApi*>(&api)); !ok) {
    return std::unexpected(
        LvError{-1, -1, "cannot run libvirt's event loop: " + ok.error().text, 0});
  }
  return {};
}

}  // namespace

std::expected<void, LvError> startEventLoop(const LibvirtApi& api) {
  static const std::expected<void, LvError> started = registerAndRun(api);
  return started;
}

KeepAliveTimes keepAliveTimes(std::chrono::seconds bound) {
  const int seconds = static_cast<int>(std::max<std::chrono::seconds::rep>(bound.count(), 2));
  const int interval = std::max(1, seconds / 5);
  return KeepAliveTimes{interval, static_cast<unsigned>(std::max(1, seconds / interval - 1))};
}

std::expected<void, LvError> keepAlive(const LibvirtApi& api, virConnectPtr conn,
                                       std::chrono::seconds bound) {
  const KeepAliveTimes t = keepAliveTimes(bound);
  if (api.connectSetKeepAlive(conn, t.interval, t.count) >= 0) return {};
  LvError e = lastError(api);
  if (e.Code == VIR_ERR_NO_SUPPORT) return {};
  return std::unexpected(std::move(e));
}

}  // namespace skarnwell
