// Narrowing a site's VLANs to those of one tenant.
#pragma once

#include <cstdint>
#include <vector>

#include "netbox/types_nb.h"

namespace skarnwell {

// The VLANs whose tenant reference has the given id, in the order given.
std::vector<NbVlan> filterVlansbyTenant(const std::vector<NbVlan>& vlans, uint64_t tenantId);

}  // namespace skarnwell
