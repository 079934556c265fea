// The NetBox part of a run: the site or tenant listing, or the records a
// network definition is built from.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "args.h"
#include "failure.h"
#include "log.h"
#include "types_nb.h"

namespace skarnwell {

// What the definition is built from: the site's and the tenant's display
// names (the latter empty without a tenant) and the VLANs, of the tenant
// alone when one was chosen.
struct SiteRecords {
  std::string siteName;
  std::string tenantName;
  std::vector<NbVlan> vlans;
};

// Asks NetBox, as the validated options say: without a site id it lists the
// sites, with a negative tenant id the site's tenants, and gives nullopt
// after either listing; otherwise it gives the records of the definition.
StepResult<std::optional<SiteRecords>> fetchFromNetBox(const Args& args, Logger& log);

}  // namespace skarnwell
