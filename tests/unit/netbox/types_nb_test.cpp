// The print name of a NetBox object: the first of its display name, name and id that is there.
#include <gtest/gtest.h>

#include "nbrecords.h"
#include "netbox/types_nb.h"

namespace skarnwell {
namespace {

TEST(NbPrintName, FirstNonEmptyOfDisplayNameId) {
  struct Case {
    NbGenericRef r;
    const char* shown;
  } cases[] = {
      {ref(7, "Core", "core"), "Core"},
      {ref(7, "", "core"), "core"},
      {ref(7, std::nullopt, "core"), "core"},
      {ref(7, "", ""), "7"},
      {ref(7), "7"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.r.GetPrintName(), c.shown);
  EXPECT_EQ(NbGenericRef().GetPrintName(), "");
  NbSite s;
  s.Ref = ref(3, "", "Site");
  EXPECT_EQ(s.GetPrintName(), "Site");
}

}  // namespace
}  // namespace skarnwell
