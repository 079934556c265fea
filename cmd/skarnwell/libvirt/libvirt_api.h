// The libvirt client library, loaded at run time (dynlib.h).
#pragma once

#include <libvirt/libvirt.h>
#include <libvirt/virterror.h>

#include <cstdlib>
#include <memory>

#include "base/errs.h"

namespace skarnwell {

// The libvirt calls the import makes, typed from libvirt's own declarations.
struct LibvirtApi {
  decltype(&virInitialize) initialize;
  decltype(&virSetErrorFunc) setErrorFunc;
  decltype(&virConnectOpen) connectOpen;
  decltype(&virConnectClose) connectClose;
  decltype(&virNetworkDefineXML) networkDefineXML;
  decltype(&virNetworkGetName) networkGetName;
  decltype(&virNetworkGetUUID) networkGetUUID;
  decltype(&virNetworkIsActive) networkIsActive;
  decltype(&virNetworkIsPersistent) networkIsPersistent;
  decltype(&virNetworkGetAutostart) networkGetAutostart;
  decltype(&virNetworkGetXMLDesc) networkGetXMLDesc;
  decltype(&virNetworkLookupByName) networkLookupByName;
  decltype(&virNetworkDestroy) networkDestroy;
  decltype(&virNetworkCreate) networkCreate;
  decltype(&virNetworkCreateXML) networkCreateXML;
  decltype(&virNetworkUndefine) networkUndefine;
  decltype(&virNetworkUpdate) networkUpdate;
  decltype(&virNetworkSetAutostart) networkSetAutostart;
  decltype(&virNetworkFree) networkFree;
  decltype(&virCopyLastError) copyLastError;
  decltype(&virResetError) resetError;
  // The bounds of the libvirt side (lvevents.h, lvopen.h) and the import
  // lock's key (lvlock.h).
  decltype(&virEventRegisterDefaultImpl) eventRegisterDefaultImpl;
  decltype(&virEventRunDefaultImpl) eventRunDefaultImpl;
  decltype(&virConnectSetKeepAlive) connectSetKeepAlive;
  decltype(&virConnectGetURI) connectGetURI;
};

// Releases a network handle through the table; the network itself stays.
// The result of the release is of no use to anyone and is ignored.
struct NetworkFree {
  const LibvirtApi* api;
  void operator()(virNetworkPtr net) const { (void)api->networkFree(net); }
};
using NetworkHandle = std::unique_ptr<virNetwork, NetworkFree>;

// Closes a connection that no one closed explicitly (see LvClient::close).
struct ConnectClose {
  const LibvirtApi* api;
  void operator()(virConnectPtr conn) const { (void)api->connectClose(conn); }
};
using ConnectHandle = std::unique_ptr<virConnect, ConnectClose>;

// Text that libvirt hands out for the caller to free (a definition).
struct LibvirtTextFree {
  void operator()(char* text) const { std::free(text); }
};
using LibvirtText = std::unique_ptr<char, LibvirtTextFree>;

// The name under which the client library is loaded.
inline constexpr const char* kLibvirtSoname = "libvirt.so.0";

// Loads the client library once per process, initialises it and silences its
// own error printing. Later calls give the same table, or the same error.
Result<const LibvirtApi*> loadLibvirt();

// Loads the library of the given name and fills a table from it, without the
// set-up and without keeping the outcome. The error text has the form of a
// libvirt error with code and domain -1.
Result<LibvirtApi> openLibvirtApi(const char* soname);

}  // namespace skarnwell
