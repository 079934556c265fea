// Narrowing a site's VLANs to those of one tenant.
//
// Each test is a comparison of two integers, so the VLANs are examined in a
// plain loop on the calling thread: starting a task per VLAN would cost far
// more than the test itself. The loop keeps the order of the VLANs it is
// given, the VLAN number order of NbClient::getVlans.
#include "netbox/tenantfilter.h"

namespace skarnwell {

std::vector<NbVlan> filterVlansbyTenant(const std::vector<NbVlan>& vlans, uint64_t tenantId) {
  std::vector<NbVlan> matches;
  for (const NbVlan& v : vlans) {
    if (v.Tenant && v.Tenant->ID && *v.Tenant->ID == tenantId) matches.push_back(v);
  }
  return matches;
}

}  // namespace skarnwell
