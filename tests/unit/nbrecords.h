// NetBox records made up for the tests: a reference and a VLAN.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "netbox/types_nb.h"

namespace skarnwell {

inline NbGenericRef ref(std::optional<uint64_t> id,
                        std::optional<std::string> display = std::nullopt,
                        std::optional<std::string> name = std::nullopt) {
  NbGenericRef r;
  r.ID = id;
  r.Display = std::move(display);
  r.Name = std::move(name);
  return r;
}

// The VLAN of that id and number, displayed as "v<id>", of the tenant given.
inline NbVlan vlan(uint64_t id, uint16_t vid, std::optional<NbGenericRef> tenant) {
  NbVlan v;
  v.Ref = ref(id, "v" + std::to_string(id));
  v.VlanID = vid;
  v.Tenant = std::move(tenant);
  return v;
}

}  // namespace skarnwell
