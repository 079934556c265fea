// LvClient: stores a network definition in a libvirt daemon and (re)starts it.
#include "libvirt/lvclient.h"

#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/textsafe.h"
#include "libvirt/defcompare.h"
#include "libvirt/importsignals.h"
#include "libvirt/libvirt_api.h"
#include "libvirt/libxml_api.h"
#include "libvirt/lvimport.h"
#include "libvirt/lvopen.h"

namespace skarnwell {

std::string LvError::text() const {
  return fmt::format("virError(Code={}, Domain={}, Message='{}')", Code, Domain, Message);
}

// Members are destroyed in reverse order, so conn closes while the signals are still held; held
// has to stay declared before it. The constructor fills the first two members by position, and the
// others take their defaults.
struct LvClientImpl {
  // Held from an import's first change until the client is gone, after the
  // connection and the run's banner.
  std::optional<ImportSignals> held;
  Result<const LibvirtApi*> loaded;
  // Null until connect has found the library loaded. The methods that use it after connect test
  // conn first, which is set only once this is.
  const LibvirtApi* api = nullptr;
  // The run flow closes the connection itself; this covers the other ways out.
  ConnectHandle conn{nullptr, ConnectClose{nullptr}};
};

LvError lastError(const LibvirtApi& api) {
  virError e{};
  api.copyLastError(&e);
  // libvirt's message may quote a name, a path or a hook's output at any
  // length: it is cut like every server text that is shown.
  LvError out{e.code, e.domain, cutText(e.message != nullptr ? e.message : "", kShownServerText),
              e.level};
  // The message text belongs to e, so it is released only after out holds its own copy.
  api.resetError(&e);
  return out;
}

namespace {

std::unexpected<Error> failWith(const LvError& e) {
  return std::unexpected(e.toError());
}

// What the comparison with the new definition needs of the network found.
// What libvirt cannot tell leaves storedXML empty, with a debug line: the
// import then stores the definition again, as it would without comparing.
void readStored(const LibvirtApi& api, Logger& log, const std::string& name, LvExistingNet& net) {
  const int persistent = api.networkIsPersistent(net.handle.get());
  int autostart = 0;
  // The autostart call is skipped when the first one failed, so lastError reports the call that
  // failed. On this return persistent and autostart both keep their false defaults, whatever the
  // first call said.
  if (persistent < 0 || api.networkGetAutostart(net.handle.get(), &autostart) < 0) {
    LvError e = lastError(api);
    log.debug("LvClient.addNet: Cannot read the state of network '{}', storing it again: {}", name,
              e.text());
    return;
  }
  net.persistent = persistent == 1;
  net.autostart = autostart == 1;
  LibvirtText xml(api.networkGetXMLDesc(net.handle.get(), VIR_NETWORK_XML_INACTIVE));
  // The running form is asked for only when the stored one was read, again so that the error below
  // is that of the failed call. Flags of 0 give the live definition, VIR_NETWORK_XML_INACTIVE the
  // stored one.
  LibvirtText running(xml && net.running ? api.networkGetXMLDesc(net.handle.get(), 0) : nullptr);
  if (!xml || (net.running && !running)) {
    LvError e = lastError(api);
    log.debug(
        "LvClient.addNet: Cannot read the stored definition of network '{}', storing it again: {}",
        name, e.text());
    return;
  }
  // Set only after both reads succeeded: a running network has both definitions or neither, and
  // one that does not run has storedXML alone.
  net.storedXML = std::string(xml.get());
  if (running) net.runningXML = std::string(running.get());
}

}  // namespace

LvClient::LvClient(std::string u, Logger* l, Result<const LibvirtApi*> api)
    : uri(std::move(u)),
      log(l),
      impl_(std::make_unique<LvClientImpl>(std::nullopt, std::move(api))) {}

// Defined here because unique_ptr needs the complete LvClientImpl to delete it, and the header
// only declares that type.
LvClient::~LvClient() = default;

Status LvClient::connect() {
  const auto& api = impl_->loaded;
  if (!api) {
    log->error("LvClient.connect: Received error when connecting: {}", api.error().text);
    return std::unexpected(api.error());
  }
  impl_->api = *api;
  // An empty uri is passed on as no URI at all, not as an empty string.
  auto conn = openBounded(*impl_->api, uri.empty() ? std::nullopt : std::optional(uri), timeout);
  if (!conn) {
    log->error("LvClient.connect: Received error when connecting: {}", conn.error().text());
    return failWith(conn.error());
  }
  // The whole handle is assigned because the first one's deleter holds a null table; the
  // assignment brings a deleter that can call connectClose.
  impl_->conn = ConnectHandle(*conn, ConnectClose{impl_->api});
  return {};
}

Result<std::string> LvClient::connectedUri() {
  // Code and domain -1 mark an error made by this client, with no libvirt call behind it.
  if (!impl_->conn) return failWith(LvError{-1, -1, "not connected", 0});
  LibvirtText text(impl_->api->connectGetURI(impl_->conn.get()));
  if (!text) {
    LvError e = lastError(*impl_->api);
    log->error("LvClient.connect: Received error when reading the connection's URI: {}", e.text());
    return failWith(e);
  }
  return std::string(text.get());
}

// Has three outcomes: an error, an empty optional for a network libvirt does not know, or the
// network with its handle. Unreadable definitions are no error here; they only leave storedXML
// empty.
Result<std::optional<LvExistingNet>> LvClient::findNet(const std::string& name) {
  if (!impl_->conn) return failWith(LvError{-1, -1, "not connected", 0});
  const LibvirtApi& api = *impl_->api;
  NetworkHandle net(api.networkLookupByName(impl_->conn.get(), name.c_str()), NetworkFree{&api});
  if (!net) {
    LvError e = lastError(api);
    // Only this code means that the network is absent. Any other failure, such as a lost
    // connection, must end the step, or the import would go on as if there were no network to
    // replace.
    if (e.Code != VIR_ERR_NO_NETWORK) {
      log->error("LvClient.addNet: Received error when trying to fetch existing network '{}': {}",
                 name, e.text());
      return failWith(e);
    }
    log->debug("LvClient.addNet: Network does not previously exist.");
    return std::optional<LvExistingNet>();
  }
  LvExistingNet found;
  int active = -1;
  // The state is asked for only once the UUID was read, so lastError belongs to whichever call
  // failed.
  if (api.networkGetUUID(net.get(), found.UUID.data()) < 0 ||
      (active = api.networkIsActive(net.get())) < 0) {
    LvError e = lastError(api);
    log->error("LvClient.addNet: Received error when reading existing network '{}': {}", name,
               e.text());
    return failWith(e);
  }
  found.running = active == 1;
  found.handle = std::move(net);
  // Reads the handle and the running flag out of found, so both are set before this call.
  readStored(api, *log, name, found);
  return std::optional<LvExistingNet>(std::move(found));
}

Status LvClient::addNet(std::string_view networkDefinitionXML,
                        std::optional<LvExistingNet> existing,
                        const std::vector<PortGroupEdit>* live) {
  if (!impl_->conn) return failWith(LvError{-1, -1, "not connected", 0});
  // Made once per client: a second emplace would put the old signal dispositions back for a moment
  // and forget a signal already recorded.
  if (!impl_->held) impl_->held.emplace();
  const LvCalls lv{*impl_->api, impl_->conn.get(), *log};
  // The pointer is to this call's own parameter, so it holds until replaceNet returns; the
  // network's handle is released after that, with the connection still open.
  return replaceNet(lv, *impl_->held, networkDefinitionXML, existing ? &*existing : nullptr, live);
}

Status LvClient::bringUp(const LvExistingNet& existing, std::string_view networkDefinitionXML) {
  if (!impl_->conn) return failWith(LvError{-1, -1, "not connected", 0});
  // The definition and the name are obtained before the signals are held, so a failure in either
  // leaves signal handling as it was.
  auto wanted = wantedDefinition(networkDefinitionXML);
  if (!wanted) return std::unexpected(wanted.error());
  // The text belongs to the network object and stays valid as long as the handle in existing does.
  const char* name = impl_->api->networkGetName(existing.handle.get());
  if (name == nullptr) return failWith(lastError(*impl_->api));
  if (!impl_->held) impl_->held.emplace();
  const LvCalls lv{*impl_->api, impl_->conn.get(), *log};
  return bringUpNet(lv, *impl_->held, existing, name, *wanted);
}

Status LvClient::close() {
  // Closing a client that never connected, or closing twice, succeeds without a libvirt call.
  if (!impl_->conn) return {};
  // Ownership is given up before the result is known, so the destructor does not close the
  // connection a second time, even when this close fails. A positive result counts remaining
  // references and is no failure.
  int rc = impl_->api->connectClose(impl_->conn.release());
  if (rc < 0) {
    LvError e = lastError(*impl_->api);
    log->error("LvClient.close: Received error when closing connection: {}", e.text());
    return failWith(e);
  }
  return {};
}

}  // namespace skarnwell
