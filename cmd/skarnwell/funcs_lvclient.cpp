// Placeholder until the libvirt import lands.
#include "lvclient.h"

namespace skarnwell {

struct LvClientImpl {};

LvClient::LvClient(std::string u, Logger* l) : uri(std::move(u)), log(l), impl_(nullptr) {}
LvClient::~LvClient() = default;
Status LvClient::connect() { return fail("the libvirt import is not available in this build"); }
Status LvClient::addNet(std::string_view, const lvtypes::CloudNetwork&) {
  return fail("the libvirt import is not available in this build");
}
Status LvClient::close() { return {}; }

}  // namespace skarnwell
