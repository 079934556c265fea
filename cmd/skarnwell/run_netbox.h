// The NetBox steps of a run: the client, the site and the tenant asked for,
// the site's VLANs, and the site and tenant listings.
#pragma once

#include "runstep.h"

namespace skarnwell {

// The client of the validated NetBox URI, token and page size; no traffic.
extern const Step kOpenNetBox;
// The site of SiteID; one that NetBox does not have (or does not show) ends
// the run with the error banner alone.
extern const Step kFindSite;
// The tenant of TenantID when one is given, likewise.
extern const Step kFindTenant;
// The site's VLANs, of the tenant alone when there is one. A definition asks
// NetBox nothing more, so the client goes with its connection and buffers.
extern const Step kFetchVlans;
// The listings on standard output: the sites (active ones alone with -a),
// and the tenants that own VLANs at the site.
extern const Step kListSites;
extern const Step kListTenants;

}  // namespace skarnwell
