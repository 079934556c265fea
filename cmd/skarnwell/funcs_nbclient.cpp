// Placeholder until the NetBox client lands.
#include "nbclient.h"

namespace skarnwell {

class NbHttp {};

NbClient::NbClient(std::string u, Logger* l) : uri(std::move(u)), log(l) {}
NbClient::~NbClient() = default;
void NbClient::connect() {}

namespace {
std::unexpected<Error> unavailable() { return fail("the NetBox client is not available in this build"); }
}  // namespace

Result<std::optional<NbSite>> NbClient::getSite(uint64_t, bool) { return unavailable(); }
Result<std::vector<NbSite>> NbClient::getSites(bool) { return unavailable(); }
Result<std::optional<NbTenant>> NbClient::getTenant(uint64_t) { return unavailable(); }
Result<std::vector<NbTenant>> NbClient::getTenants() { return unavailable(); }
Result<std::vector<NbVlan>> NbClient::getVlans(uint64_t, bool, bool) { return unavailable(); }
Status NbClient::PrintSites(bool) { return unavailable(); }
Status NbClient::PrintTenants(uint64_t, bool, bool) { return unavailable(); }

std::vector<NbVlan> filterVlansbyTenant(const std::vector<NbVlan>&, uint64_t) { return {}; }
std::string prefixFmt(std::string_view s, std::string_view, bool) { return std::string(s); }

}  // namespace skarnwell
