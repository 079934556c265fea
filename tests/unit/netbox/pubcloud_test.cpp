// The check that NetBox applied the public-cloud filter.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nbrecords.h"
#include "netbox/pubcloud.h"

namespace skarnwell {
namespace {

TEST(NbPublicCloud, EveryVlanMustBeMarkedTrue) {
  auto marked = [](uint64_t id, uint16_t vid, std::optional<bool> pub) {
    NbVlan v = vlan(id, vid, std::nullopt);
    v.PubCloud = pub;
    return v;
  };
  EXPECT_TRUE(checkPublicCloud({}, ""));
  EXPECT_TRUE(checkPublicCloud({marked(1, 10, true), marked(2, 20, true)}, ""));
  const std::string advice =
      " does not have the custom field _pubcloud_vlan set to true; create a boolean custom "
      "field named '_pubcloud_vlan' for VLANs in NetBox and set it on the public-cloud VLANs";
  struct Case {
    std::vector<std::optional<NbVlan>> page;
    std::string named;
  } cases[] = {
      // The first VLAN not marked true is named, in NetBox's order; a null
      // entry carries no VLAN.
      {{marked(1, 10, true), std::nullopt, marked(2, 300, std::nullopt), marked(3, 20, false)},
       "VLAN 'v2' (id 2, vid 300)"},
      {{marked(4, 4094, false)}, "VLAN 'v4' (id 4, vid 4094)"},
  };
  for (const auto& c : cases) {
    auto ok = checkPublicCloud(c.page, "");
    ASSERT_FALSE(ok);
    EXPECT_EQ(ok.error().text, "NetBox ignored the public-cloud filter: " + c.named + advice);
  }
}

}  // namespace
}  // namespace skarnwell
