/*
 * Fills a table of function pointers from the libvirt client library, and keeps one such table for
 * the whole process. openLibvirtApi does the loading and words a failure like a libvirt error;
 * loadLibvirt calls it once, sets the library up and hands out a pointer to the kept table.
 */
#include "libvirt/libvirt_api.h"

#include <fmt/format.h>

#include "libvirt/dynlib.h"

namespace skarnwell {
namespace {

// libvirt's default handler prints every error on standard error; errors reach
// the user as the import's own error values instead.
void ignoreError(void*, virErrorPtr) {}

// Gives a load failure the same shape as LvError::text, for example virError(Code=-1, Domain=-1,
// Message='cannot load libvirt.so.0: ...').
std::unexpected<Error> loadError(std::string_view what) {
  return fail(fmt::format("virError(Code=-1, Domain=-1, Message='{}')", what));
}

}  // namespace

Result<LibvirtApi> openLibvirtApi(const char* soname) {
  // Each name listed is required: if one is missing, loadTable returns an error naming it and
  // unloads the library, so no partly filled table gets out. A slot added to LibvirtApi needs its
  // line here, or it stays null without an error.
  auto api = loadTable<LibvirtApi>(soname, [](SymbolReader& s, LibvirtApi& t) {
    s.get("virInitialize", t.initialize);
    s.get("virSetErrorFunc", t.setErrorFunc);
    s.get("virConnectOpen", t.connectOpen);
    s.get("virConnectClose", t.connectClose);
    s.get("virNetworkDefineXML", t.networkDefineXML);
    s.get("virNetworkGetName", t.networkGetName);
    s.get("virNetworkGetUUID", t.networkGetUUID);
    s.get("virNetworkIsActive", t.networkIsActive);
    s.get("virNetworkIsPersistent", t.networkIsPersistent);
    s.get("virNetworkGetAutostart", t.networkGetAutostart);
    s.get("virNetworkGetXMLDesc", t.networkGetXMLDesc);
    s.get("virNetworkLookupByName", t.networkLookupByName);
    s.get("virNetworkDestroy", t.networkDestroy);
    s.get("virNetworkCreate", t.networkCreate);
    s.get("virNetworkCreateXML", t.networkCreateXML);
    s.get("virNetworkUndefine", t.networkUndefine);
    s.get("virNetworkUpdate", t.networkUpdate);
    s.get("virNetworkSetAutostart", t.networkSetAutostart);
    s.get("virNetworkFree", t.networkFree);
    s.get("virCopyLastError", t.copyLastError);
    s.get("virResetError", t.resetError);
    s.get("virEventRegisterDefaultImpl", t.eventRegisterDefaultImpl);
    s.get("virEventRunDefaultImpl", t.eventRunDefaultImpl);
    s.get("virConnectSetKeepAlive", t.connectSetKeepAlive);
    s.get("virConnectGetURI", t.connectGetURI);
  });
  if (!api) return loadError(api.error().text);
  return api;
}

Result<const LibvirtApi*> loadLibvirt() {
  // The initialiser of a local static runs once even when several threads arrive together, and a
  // failure is kept too, so a later call does not try again.
  static const Result<LibvirtApi> loaded = [] {
    auto api = openLibvirtApi(kLibvirtSoname);
    if (api) {
      (void)api->initialize();
      api->setErrorFunc(nullptr, ignoreError);
    }
    return api;
  }();
  if (!loaded) return std::unexpected(loaded.error());
  // Points into the static above, so callers may keep it without owning it.
  return &*loaded;
}

}  // namespace skarnwell
