// Turning a site's VLANs into a network definition and its document.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/errs.h"
#include "cli/args.h"
#include "lvtypes/net.h"
#include "netbox/types_nb.h"

namespace skarnwell {

// Builds the network under its name: LvName, or one made of the site's and
// the tenant's names when LvName is absent or empty.
lvtypes::CloudNetwork buildNetwork(const Args& args, std::string_view siteName,
                                   std::string_view tenantName, const std::vector<NbVlan>& vlans);

// Renders the definition as the document's bytes (no final line feed).
Result<std::string> renderNetwork(const lvtypes::CloudNetwork& net);

}  // namespace skarnwell
