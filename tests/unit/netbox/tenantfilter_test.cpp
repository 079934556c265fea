// Narrowing a site's VLANs to one tenant's.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "nbrecords.h"
#include "netbox/tenantfilter.h"

namespace skarnwell {
namespace {

// The filter keeps the order it is given (NbClient::getVlans gives VLAN
// number order); it sorts nothing itself.
TEST(NbFilter, KeepsTheTenantsVlansInTheirOrder) {
  EXPECT_TRUE(filterVlansbyTenant({}, 5).empty());
  std::vector<NbVlan> vlans = {
      vlan(1, 40, ref(5)), vlan(2, 7, ref(5)),       vlan(3, 12, ref(6)),
      vlan(4, 12, ref(5)), vlan(5, 3, std::nullopt), vlan(6, 3, ref(std::nullopt, "no id")),
      vlan(7, 7, ref(5)),
  };
  auto got = filterVlansbyTenant(vlans, 5);
  std::vector<uint64_t> ids;
  for (const auto& v : got) ids.push_back(*v.id());
  EXPECT_EQ(ids, (std::vector<uint64_t>{1, 2, 4, 7}));
  EXPECT_EQ(filterVlansbyTenant(vlans, 6).size(), 1u);
  EXPECT_TRUE(filterVlansbyTenant(vlans, 0).empty());
  EXPECT_EQ(vlans.size(), 7u);  // the input is left alone
  EXPECT_EQ(vlans[0].VlanID, 40);
}

}  // namespace
}  // namespace skarnwell
