/*
 * Opens a libvirt connection on a detached thread so that the caller can stop waiting at a
 * deadline. openBounded first gets the event loop running, then openWithin starts runOpen and
 * waits on the shared OpenCall, and last keepalive is turned on. The mutex in OpenCall decides who
 * ends up with the connection: the waiting caller, or, once it has given up, the opening thread,
 * which closes it.
 */
#include "libvirt/lvopen.h"

#include <fmt/format.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "base/detached.h"
#include "libvirt/lvbounds.h"
#include "libvirt/lvevents.h"

namespace skarnwell {
namespace {

// What the opening thread and the waiting run share; the last of the two to
// let go frees it.
struct OpenCall {
  const LibvirtApi* api = nullptr;
  std::optional<std::string> uri;
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  bool abandoned = false;  // the run no longer waits
  virConnectPtr conn = nullptr;
  LvError err;
};

void* runOpen(void* p) {
  // Declared before the lock, so the mutex is released before this reference goes and perhaps
  // frees the OpenCall that holds it.
  std::unique_ptr<std::shared_ptr<OpenCall>> own(static_cast<std::shared_ptr<OpenCall>*>(p));
  OpenCall& call = **own;
  virConnectPtr conn = call.api->connectOpen(call.uri ? call.uri->c_str() : nullptr);
  // libvirt's last error belongs to the thread whose call failed.
  LvError err = conn == nullptr ? lastError(*call.api) : LvError{};
  // Taken only after connectOpen has returned: held during the open, it would keep wait_for from
  // returning at its deadline.
  std::unique_lock lock(call.m);
  if (call.abandoned) {
    lock.unlock();
    if (conn != nullptr) (void)call.api->connectClose(conn);
    return nullptr;
  }
  call.conn = conn;
  call.err = std::move(err);
  call.done = true;
  call.cv.notify_one();
  return nullptr;
}

std::expected<virConnectPtr, LvError> openWithin(const LibvirtApi& api,
                                                 const std::optional<std::string>& uri,
                                                 std::chrono::seconds bound) {
  auto call = std::make_shared<OpenCall>();
  call->api = &api;
  call->uri = uri;
  // The thread gets a single void pointer, so its own shared_ptr travels on the heap; if the
  // thread does not start, handed still frees it.
  auto handed = std::make_unique<std::shared_ptr<OpenCall>>(call);
  if (auto ok = startDetached(runOpen, handed.get()); !ok) {
    return std::unexpected(LvError{-1, -1, ok.error().text, 0});
  }
  (void)handed.release();  // the thread owns it now
  std::unique_lock lock(call->m);
  // The predicate also covers an open that finished before the wait began, whose notify nobody
  // heard.
  if (!call->cv.wait_for(lock, bound, [&] { return call->done; })) {
    call->abandoned = true;
    return std::unexpected(
        LvError{-1, -1,
                fmt::format("no answer from the libvirt daemon within {} s of connecting ({})",
                            bound.count(), kLvTimeoutVar),
                0});
  }
  if (call->conn == nullptr) return std::unexpected(std::move(call->err));
  return call->conn;
}

}  // namespace

std::expected<virConnectPtr, LvError> openBounded(const LibvirtApi& api,
                                                  const std::optional<std::string>& uri,
                                                  std::chrono::seconds bound) {
  if (auto ok = startEventLoop(api); !ok) return std::unexpected(ok.error());
  auto conn = openWithin(api, uri, bound);
  if (!conn) return conn;
  if (auto ok = keepAlive(api, *conn, bound); !ok) {
    (void)api.connectClose(*conn);
    return std::unexpected(ok.error());
  }
  return conn;
}

}  // namespace skarnwell
