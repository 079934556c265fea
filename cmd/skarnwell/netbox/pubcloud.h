// The check that NetBox applied the public-cloud filter.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/errs.h"
#include "netbox/types_nb.h"

namespace skarnwell {

// With the public-cloud filter on, every VLAN NetBox returns must be marked
// "_pubcloud_vlan" true: NetBox drops a filter on a custom field it does not
// know, and would then hand out every VLAN of the site. The first VLAN of
// the page that is not marked fails the check (a null entry carries none);
// its name in the error has the token masked.
Status checkPublicCloud(const std::vector<std::optional<NbVlan>>& page, std::string_view token);

}  // namespace skarnwell
