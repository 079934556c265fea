// Narrowing a site's VLANs to those of one tenant.
//
// Each test is a comparison of two integers, so the VLANs are examined in a
// plain loop on the calling thread: starting a task per VLAN would cost far
// more than the test itself. The loop keeps the input order, which the
// stable sort then keeps for VLANs with equal numbers.
#include "tenantfilter.h"

#include <algorithm>

namespace skarnwell {

std::vector<NbVlan> filterVlansbyTenant(const std::vector<NbVlan>& vlans, uint64_t tenantId) {
  std::vector<NbVlan> matches;
  for (const NbVlan& v : vlans) {
    if (v.Tenant && v.Tenant->ID && *v.Tenant->ID == tenantId) matches.push_back(v);
  }
  std::stable_sort(matches.begin(), matches.end(),
                   [](const NbVlan& a, const NbVlan& b) { return a.VlanID < b.VlanID; });
  return matches;
}

}  // namespace skarnwell
