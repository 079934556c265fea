#include "libvirt_api.h"

#include <dlfcn.h>
#include <fmt/format.h>

#include <memory>

namespace skarnwell {
namespace {

// libvirt's default handler prints every error on standard error; errors reach
// the user as the import's own error values instead.
void ignoreError(void*, virErrorPtr) {}

std::unexpected<Error> loadError(std::string_view what) {
  return fail(fmt::format("virError(Code=-1, Domain=-1, Message='{}')", what));
}

template <class Fn>
bool resolve(void* lib, const char* symbol, Fn& slot) {
  slot = reinterpret_cast<Fn>(dlsym(lib, symbol));
  return slot != nullptr;
}

// Unloads a library that did not turn out to be the one wanted.
struct Unload {
  void operator()(void* lib) const { (void)dlclose(lib); }
};

}  // namespace

Result<LibvirtApi> openLibvirtApi(const char* soname) {
  std::unique_ptr<void, Unload> owner(dlopen(soname, RTLD_NOW | RTLD_LOCAL));
  void* lib = owner.get();
  if (lib == nullptr) {
    const char* why = dlerror();
    return loadError(fmt::format("cannot load {}: {}", soname, why ? why : "unknown error"));
  }
  LibvirtApi api{};
  struct Entry {
    const char* symbol;
    bool ok;
  };
  const Entry entries[] = {
      {"virInitialize", resolve(lib, "virInitialize", api.initialize)},
      {"virSetErrorFunc", resolve(lib, "virSetErrorFunc", api.setErrorFunc)},
      {"virConnectOpen", resolve(lib, "virConnectOpen", api.connectOpen)},
      {"virConnectClose", resolve(lib, "virConnectClose", api.connectClose)},
      {"virNetworkDefineXML", resolve(lib, "virNetworkDefineXML", api.networkDefineXML)},
      {"virNetworkGetName", resolve(lib, "virNetworkGetName", api.networkGetName)},
      {"virNetworkGetUUID", resolve(lib, "virNetworkGetUUID", api.networkGetUUID)},
      {"virNetworkIsActive", resolve(lib, "virNetworkIsActive", api.networkIsActive)},
      {"virNetworkLookupByName", resolve(lib, "virNetworkLookupByName", api.networkLookupByName)},
      {"virNetworkDestroy", resolve(lib, "virNetworkDestroy", api.networkDestroy)},
      {"virNetworkCreate", resolve(lib, "virNetworkCreate", api.networkCreate)},
      {"virNetworkSetAutostart", resolve(lib, "virNetworkSetAutostart", api.networkSetAutostart)},
      {"virNetworkFree", resolve(lib, "virNetworkFree", api.networkFree)},
      {"virCopyLastError", resolve(lib, "virCopyLastError", api.copyLastError)},
      {"virResetError", resolve(lib, "virResetError", api.resetError)},
  };
  for (const Entry& e : entries) {
    if (!e.ok) {
      return loadError(fmt::format("cannot load {}: symbol {} not found", soname, e.symbol));
    }
  }
  // The library stays loaded until the process ends.
  (void)owner.release();
  return api;
}

Result<const LibvirtApi*> loadLibvirt() {
  static const Result<LibvirtApi> loaded = [] {
    auto api = openLibvirtApi(kLibvirtSoname);
    if (api) {
      (void)api->initialize();
      api->setErrorFunc(nullptr, ignoreError);
    }
    return api;
  }();
  if (!loaded) return std::unexpected(loaded.error());
  return &*loaded;
}

}  // namespace skarnwell
