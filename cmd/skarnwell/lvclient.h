// The libvirt client of the import. libvirt is loaded at run time, on the
// import path only.
#pragma once

#include <string>
#include <string_view>

#include "errs.h"
#include "log.h"
#include "lvtypes/net.h"

namespace skarnwell {

struct LvClientImpl;

class LvClient {
 public:
  LvClient(std::string uri, Logger* log);
  ~LvClient();
  LvClient(const LvClient&) = delete;
  LvClient& operator=(const LvClient&) = delete;

  std::string uri;
  Logger* log;

  Status connect();
  // Stores the rendered definition, (re)starts the network and marks it for
  // autostart. net is the record the document was rendered from, used to
  // carry an existing network's UUID into the stored definition.
  Status addNet(std::string_view networkDefinitionXML, const lvtypes::CloudNetwork& net);
  Status close();

 private:
  LvClientImpl* impl_;
};

}  // namespace skarnwell
