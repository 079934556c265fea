// LvClient: stores a network definition in a libvirt daemon and (re)starts it.
#include "lvclient.h"

#include <fmt/format.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "libvirt_api.h"
#include "lvopen.h"

namespace skarnwell {

std::string LvError::text() const {
  return fmt::format("virError(Code={}, Domain={}, Message='{}')", Code, Domain, Message);
}

struct LvClientImpl {
  Result<const LibvirtApi*> loaded;
  const LibvirtApi* api = nullptr;
  // The run flow closes the connection itself; this covers the other ways out.
  ConnectHandle conn{nullptr, ConnectClose{nullptr}};
};

LvError lastError(const LibvirtApi& api) {
  virError e{};
  api.copyLastError(&e);
  LvError out{e.code, e.domain, e.message != nullptr ? e.message : "", e.level};
  api.resetError(&e);
  return out;
}

namespace {

std::unexpected<Error> failWith(const LvError& e) {
  return std::unexpected(e.toError());
}

// The stored network: its handle and the name libvirt gives it.
struct StoredNet {
  NetworkHandle handle;
  std::string name;
};

// Defines the document as a persistent network.
Result<StoredNet> storeNet(const LibvirtApi& api, virConnectPtr conn, Logger& log,
                           std::string_view doc) {
  const std::string text(doc);
  NetworkHandle net(api.networkDefineXML(conn, text.c_str()), NetworkFree{&api});
  if (!net) {
    LvError e = lastError(api);
    log.error("LvClient.addNet: Received error when creating network from XML: {}", e.text());
    return failWith(e);
  }
  const char* name = api.networkGetName(net.get());
  if (name == nullptr) {
    LvError e = lastError(api);
    log.error("LvClient.addNet: Received error when getting new network name: {}", e.text());
    return failWith(e);
  }
  std::string netName(name);
  return StoredNet{std::move(net), std::move(netName)};
}

// Stops the existing network when it runs, so that it restarts with the new
// definition.
Status stopExisting(const LibvirtApi& api, Logger& log, const std::string& netName,
                    const std::optional<LvExistingNet>& existing) {
  if (!existing) return {};
  if (!existing->running) {
    log.debug("LvClient.addNet: Found existing network '{}'. It is not running.", netName);
    return {};
  }
  log.debug("LvClient.addNet: Found existing network '{}'. Stopping to restart.", netName);
  if (api.networkDestroy(existing->handle.get()) < 0) {
    LvError e = lastError(api);
    log.error("LvClient.addNet: Received error when stopping existing network '{}': {}", netName,
              e.text());
    return failWith(e);
  }
  return {};
}

// Starts the network and marks it for autostart, each unless told otherwise.
// A network that did not start still gets autostart, so the daemon tries
// again when it restarts; the import fails all the same, since the network
// asked for is not running.
Status startNet(const LibvirtApi& api, Logger& log, virNetworkPtr net, bool start = true,
                bool autostart = true) {
  std::optional<LvError> startError;
  if (start && api.networkCreate(net) < 0) {
    startError = lastError(api);
    log.error("LvClient.addNet: Received error when starting network: {}", startError->text());
  }
  if (autostart && api.networkSetAutostart(net, 1) < 0) {
    LvError e = lastError(api);
    log.error("LvClient.addNet: Received error when enabling autostart of network: {}", e.text());
    return failWith(startError ? *startError : e);
  }
  if (startError) return failWith(*startError);
  return {};
}

// libvirt hands out text that the caller frees.
struct FreeText {
  void operator()(char* text) const { std::free(text); }
};

// What the comparison with the new definition needs of the network found.
// What libvirt cannot tell leaves storedXML empty, with a debug line: the
// import then stores the definition again, as it would without comparing.
void readStored(const LibvirtApi& api, Logger& log, const std::string& name, LvExistingNet& net) {
  const int persistent = api.networkIsPersistent(net.handle.get());
  int autostart = 0;
  if (persistent < 0 || api.networkGetAutostart(net.handle.get(), &autostart) < 0) {
    LvError e = lastError(api);
    log.debug("LvClient.addNet: Cannot read the state of network '{}', storing it again: {}", name,
              e.text());
    return;
  }
  net.persistent = persistent == 1;
  net.autostart = autostart == 1;
  std::unique_ptr<char, FreeText> xml(
      api.networkGetXMLDesc(net.handle.get(), VIR_NETWORK_XML_INACTIVE));
  std::unique_ptr<char, FreeText> running(
      xml && net.running ? api.networkGetXMLDesc(net.handle.get(), 0) : nullptr);
  if (!xml || (net.running && !running)) {
    LvError e = lastError(api);
    log.debug(
        "LvClient.addNet: Cannot read the stored definition of network '{}', storing it again: {}",
        name, e.text());
    return;
  }
  net.storedXML = std::string(xml.get());
  if (running) net.runningXML = std::string(running.get());
}

}  // namespace

LvClient::LvClient(std::string u, Logger* l, Result<const LibvirtApi*> api)
    : uri(std::move(u)), log(l), impl_(std::make_unique<LvClientImpl>(std::move(api))) {}

LvClient::~LvClient() = default;

Status LvClient::connect() {
  const auto& api = impl_->loaded;
  if (!api) {
    log->error("LvClient.connect: Received error when connecting: {}", api.error().text);
    return std::unexpected(api.error());
  }
  impl_->api = *api;
  auto conn = openBounded(*impl_->api, uri.empty() ? std::nullopt : std::optional(uri), timeout);
  if (!conn) {
    log->error("LvClient.connect: Received error when connecting: {}", conn.error().text());
    return failWith(conn.error());
  }
  impl_->conn = ConnectHandle(*conn, ConnectClose{impl_->api});
  return {};
}

Result<std::string> LvClient::connectedUri() {
  if (!impl_->conn) return failWith(LvError{-1, -1, "not connected", 0});
  std::unique_ptr<char, FreeText> text(impl_->api->connectGetURI(impl_->conn.get()));
  if (!text) {
    LvError e = lastError(*impl_->api);
    log->error("LvClient.connect: Received error when reading the connection's URI: {}", e.text());
    return failWith(e);
  }
  return std::string(text.get());
}

Result<std::optional<LvExistingNet>> LvClient::findNet(const std::string& name) {
  if (!impl_->conn) return failWith(LvError{-1, -1, "not connected", 0});
  const LibvirtApi& api = *impl_->api;
  NetworkHandle net(api.networkLookupByName(impl_->conn.get(), name.c_str()), NetworkFree{&api});
  if (!net) {
    LvError e = lastError(api);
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
  if (api.networkGetUUID(net.get(), found.UUID.data()) < 0 ||
      (active = api.networkIsActive(net.get())) < 0) {
    LvError e = lastError(api);
    log->error("LvClient.addNet: Received error when reading existing network '{}': {}", name,
               e.text());
    return failWith(e);
  }
  found.running = active == 1;
  found.handle = std::move(net);
  readStored(api, *log, name, found);
  return std::optional<LvExistingNet>(std::move(found));
}

Status LvClient::addNet(std::string_view networkDefinitionXML,
                        std::optional<LvExistingNet> existing) {
  if (!impl_->conn) return failWith(LvError{-1, -1, "not connected", 0});
  const LibvirtApi& api = *impl_->api;
  auto stored = storeNet(api, impl_->conn.get(), *log, networkDefinitionXML);
  if (!stored) return std::unexpected(stored.error());
  // Declared after the stored network so that it is released first.
  std::optional<LvExistingNet> oldLvNet = std::move(existing);
  if (auto ok = stopExisting(api, *log, stored->name, oldLvNet); !ok) return ok;
  return startNet(api, *log, stored->handle.get());
}

Status LvClient::bringUp(const LvExistingNet& existing) {
  if (!impl_->conn) return failWith(LvError{-1, -1, "not connected", 0});
  return startNet(*impl_->api, *log, existing.handle.get(), !existing.running, !existing.autostart);
}

Status LvClient::close() {
  if (!impl_->conn) return {};
  int rc = impl_->api->connectClose(impl_->conn.release());
  if (rc < 0) {
    LvError e = lastError(*impl_->api);
    log->error("LvClient.close: Received error when closing connection: {}", e.text());
    return failWith(e);
  }
  return {};
}

}  // namespace skarnwell
