// The libvirt client of the import. libvirt is loaded at run time, on the
// import path only.
#pragma once

#include <string>
#include <string_view>

#include "errs.h"
#include "log.h"
#include "lvtypes/net.h"

namespace skarnwell {

// The error of a failed libvirt call, copied out of libvirt's last error.
struct LvError {
  int Code = 0;
  int Domain = 0;
  std::string Message;
  int Level = 0;  // carried, never shown

  // "virError(Code=%d, Domain=%d, Message='%s')"
  std::string text() const;
  Error toError() const { return Error{text()}; }
};

struct LvClientImpl;
struct LibvirtApi;

class LvClient {
 public:
  // api holds the libvirt calls the client makes (the loaded client library,
  // see loadLibvirt), or why they are not available; connect reports that.
  LvClient(std::string uri, Logger* log, Result<const LibvirtApi*> api);
  ~LvClient();
  LvClient(const LvClient&) = delete;
  LvClient& operator=(const LvClient&) = delete;

  std::string uri;
  Logger* log;

  Status connect();
  // Stores the rendered definition, (re)starts the network and marks it for
  // autostart. net is the record the document was rendered from, used to
  // carry an existing network's UUID into the stored definition. A failed
  // start is returned after autostart has been set all the same.
  Status addNet(std::string_view networkDefinitionXML, const lvtypes::CloudNetwork& net);
  Status close();

 private:
  LvClientImpl* impl_;
};

}  // namespace skarnwell
