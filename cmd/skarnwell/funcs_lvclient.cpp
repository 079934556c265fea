// LvClient: stores a network definition in a libvirt daemon and (re)starts it.
#include <fmt/format.h>

#include <optional>
#include <utility>

#include "builder.h"
#include "libvirt_api.h"
#include "lvclient.h"

namespace skarnwell {

std::string LvError::text() const {
  return fmt::format("virError(Code={}, Domain={}, Message='{}')", Code, Domain, Message);
}

struct LvClientImpl {
  Result<const LibvirtApi*> loaded;
  const LibvirtApi* api = nullptr;
  virConnectPtr conn = nullptr;
};

namespace {

// Copies the calling thread's last libvirt error and releases libvirt's copy.
// Called right after the failed call, before any other libvirt call.
LvError lastError(const LibvirtApi& api) {
  virError e{};
  api.copyLastError(&e);
  LvError out{e.code, e.domain, e.message != nullptr ? e.message : "", e.level};
  api.resetError(&e);
  return out;
}

// Owns one network handle; releasing it leaves the network itself alone.
class NetHandle {
 public:
  explicit NetHandle(const LibvirtApi& api) : api_(api) {}
  ~NetHandle() {
    if (net_ != nullptr) (void)api_.networkFree(net_);
  }
  NetHandle(const NetHandle&) = delete;
  NetHandle& operator=(const NetHandle&) = delete;

  void reset(virNetworkPtr net) {
    if (net_ != nullptr) (void)api_.networkFree(net_);
    net_ = net;
  }
  virNetworkPtr get() const { return net_; }
  explicit operator bool() const { return net_ != nullptr; }

 private:
  const LibvirtApi& api_;
  virNetworkPtr net_ = nullptr;
};

std::unexpected<Error> failWith(const LvError& e) {
  return std::unexpected(e.toError());
}

}  // namespace

LvClient::LvClient(std::string u, Logger* l, Result<const LibvirtApi*> api)
    : uri(std::move(u)), log(l), impl_(new LvClientImpl{std::move(api)}) {}

LvClient::~LvClient() {
  // The run flow closes the connection itself; this covers the other ways out.
  if (impl_->conn != nullptr) (void)impl_->api->connectClose(impl_->conn);
  delete impl_;
}

Status LvClient::connect() {
  const auto& api = impl_->loaded;
  if (!api) {
    log->error("LvClient.connect: Received error when connecting: {}", api.error().text);
    return std::unexpected(api.error());
  }
  impl_->api = *api;
  impl_->conn = impl_->api->connectOpen(uri.empty() ? nullptr : uri.c_str());
  if (impl_->conn == nullptr) {
    LvError e = lastError(*impl_->api);
    log->error("LvClient.connect: Received error when connecting: {}", e.text());
    return failWith(e);
  }
  return {};
}

Status LvClient::addNet(std::string_view networkDefinitionXML, const lvtypes::CloudNetwork& net) {
  if (impl_->conn == nullptr) {
    return failWith(LvError{-1, -1, "not connected", 0});
  }
  const LibvirtApi& api = *impl_->api;
  virConnectPtr conn = impl_->conn;
  // Declared in this order so that oldLvNet is released before newLvNet.
  NetHandle newLvNet(api);
  NetHandle oldLvNet(api);

  // libvirt keeps a definition under an existing name only when it carries
  // that network's UUID, so a network that is already there is found first
  // and its UUID goes into the document.
  std::string doc(networkDefinitionXML);
  bool wasActive = false;
  oldLvNet.reset(api.networkLookupByName(conn, net.Name.c_str()));
  if (!oldLvNet) {
    LvError e = lastError(api);
    if (e.Code != VIR_ERR_NO_NETWORK) {
      log->error("LvClient.addNet: Received error when trying to fetch existing network '{}': {}",
                 net.Name, e.text());
      return failWith(e);
    }
    log->debug("LvClient.addNet: Network does not previously exist.");
  } else {
    lvtypes::Uuid uuid{};
    int active = -1;
    if (api.networkGetUUID(oldLvNet.get(), uuid.data()) < 0 ||
        (active = api.networkIsActive(oldLvNet.get())) < 0) {
      LvError e = lastError(api);
      log->error("LvClient.addNet: Received error when reading existing network '{}': {}", net.Name,
                 e.text());
      return failWith(e);
    }
    wasActive = active == 1;
    lvtypes::CloudNetwork same = net;
    same.UUID = uuid;
    auto rendered = renderNetwork(same);
    if (!rendered) {
      log->error("LvClient.addNet: Received error when rendering definition of network '{}': {}",
                 net.Name, rendered.error().text);
      return std::unexpected(rendered.error());
    }
    doc = std::move(*rendered);
  }

  newLvNet.reset(api.networkDefineXML(conn, doc.c_str()));
  if (!newLvNet) {
    LvError e = lastError(api);
    log->error("LvClient.addNet: Received error when creating network from XML: {}", e.text());
    return failWith(e);
  }

  const char* name = api.networkGetName(newLvNet.get());
  if (name == nullptr) {
    LvError e = lastError(api);
    log->error("LvClient.addNet: Received error when getting new network name: {}", e.text());
    return failWith(e);
  }
  const std::string netName(name);

  if (wasActive) {
    log->debug("LvClient.addNet: Found existing network '{}'. Stopping to restart.", netName);
    if (api.networkDestroy(oldLvNet.get()) < 0) {
      LvError e = lastError(api);
      log->error("LvClient.addNet: Received error when stopping existing network '{}': {}", netName,
                 e.text());
      return failWith(e);
    }
  } else if (oldLvNet) {
    log->debug("LvClient.addNet: Found existing network '{}'. It is not running.", netName);
  }

  // A network that did not start still gets autostart, so the daemon tries
  // again when it restarts; the import fails all the same, since the network
  // the user asked for is not running.
  std::optional<LvError> startError;
  if (api.networkCreate(newLvNet.get()) < 0) {
    startError = lastError(api);
    log->error("LvClient.addNet: Received error when starting network: {}", startError->text());
  }

  if (api.networkSetAutostart(newLvNet.get(), 1) < 0) {
    LvError e = lastError(api);
    log->error("LvClient.addNet: Received error when enabling autostart of network: {}", e.text());
    return failWith(startError ? *startError : e);
  }
  if (startError) return failWith(*startError);
  return {};
}

Status LvClient::close() {
  if (impl_->conn == nullptr) return {};
  int rc = impl_->api->connectClose(impl_->conn);
  impl_->conn = nullptr;
  if (rc < 0) {
    LvError e = lastError(*impl_->api);
    log->error("LvClient.close: Received error when closing connection: {}", e.text());
    return failWith(e);
  }
  return {};
}

}  // namespace skarnwell
