/*
 * Loads the libvirt client library at run time and fills a table of function pointers through
 * which libvirt is called. openLibvirtApi opens the library of a given soname and looks up the
 * symbols; loadLibvirt does this once per process, initialises the library and gives its callers
 * the same table or the same error.
 */
#include "libvirt_api.h"

#include <fmt/format.h>

#include "dynlib.h"

namespace skarnwell {
namespace {

// libvirt's default handler prints every error on standard error; errors reach
// the user as the import's own error values instead.
void ignoreError(void*, virErrorPtr) {}

// Uses the form of LvError::text, with -1 for code and domain, so that a library that does not
// load reads like a failed libvirt call.
std::unexpected<Error> loadError(std::string_view what) {
  return fail(fmt::format("virError(Code=-1, Domain=-1, Message='{}')", what));
}

}  // namespace

Result<LibvirtApi> openLibvirtApi(const char* soname) {
  auto lib = openLibrary(soname);
  if (!lib) return loadError(lib.error().text);
  LibvirtApi api{};
  SymbolReader s(lib->get(), soname);
  s.get("virInitialize", api.initialize);
  s.get("virSetErrorFunc", api.setErrorFunc);
  s.get("virConnectOpen", api.connectOpen);
  s.get("virConnectClose", api.connectClose);
  s.get("virNetworkDefineXML", api.networkDefineXML);
  s.get("virNetworkGetName", api.networkGetName);
  s.get("virNetworkGetUUID", api.networkGetUUID);
  s.get("virNetworkIsActive", api.networkIsActive);
  s.get("virNetworkIsPersistent", api.networkIsPersistent);
  s.get("virNetworkGetAutostart", api.networkGetAutostart);
  s.get("virNetworkGetXMLDesc", api.networkGetXMLDesc);
  s.get("virNetworkLookupByName", api.networkLookupByName);
  s.get("virNetworkDestroy", api.networkDestroy);
  s.get("virNetworkCreate", api.networkCreate);
  s.get("virNetworkSetAutostart", api.networkSetAutostart);
  s.get("virNetworkFree", api.networkFree);
  s.get("virCopyLastError", api.copyLastError);
  s.get("virResetError", api.resetError);
  if (auto ok = s.status(); !ok) return loadError(ok.error().text);
  // The library stays loaded until the process ends.
  (void)lib->release();
  return api;
}

Result<const LibvirtApi*> loadLibvirt() {
  // Filled on the first call. A failure is kept as well, so later calls return the same error
  // without trying again. The pointer returned below leads into this static.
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
