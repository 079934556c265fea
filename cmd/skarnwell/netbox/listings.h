// The site and tenant listings on standard output.
#pragma once

#include <vector>

#include "base/errs.h"
#include "netbox/types_nb.h"

namespace skarnwell {

// The sites; the tenants that own at least one of the VLANs, each with its
// count. Both in the order given, which is id order as NbClient gives them.
// A failed write of standard output is returned (writeOutput).
Status printSiteListing(std::vector<NbSite> sites);
Status printTenantListing(std::vector<NbTenant> tenants, const std::vector<NbVlan>& vlans);

}  // namespace skarnwell
