#include "netbox/pubcloud.h"

#include <fmt/format.h>

#include <string>

#include "base/textsafe.h"
#include "netbox/secrets.h"

namespace skarnwell {

Status checkPublicCloud(const std::vector<std::optional<NbVlan>>& page, std::string_view token) {
  for (const auto& entry : page) {
    if (!entry || entry->PubCloud == true) continue;
    const NbVlan& v = *entry;
    return fail(fmt::format(
        "NetBox ignored the public-cloud filter: VLAN '{}' (id {}, vid {}) does not have the "
        "custom field _pubcloud_vlan set to true; create a boolean custom field named "
        "'_pubcloud_vlan' for VLANs in NetBox and set it on the public-cloud VLANs",
        cutText(maskSecrets(v.GetPrintName(), token), kShownServerText),
        v.id() ? std::to_string(*v.id()) : std::string("(N/A)"), v.VlanID));
  }
  return {};
}

}  // namespace skarnwell
