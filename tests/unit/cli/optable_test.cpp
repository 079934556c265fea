// The option table: one row per field of Args, each found by both its names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/optable.h"

namespace {

// The table is what a manual page or completion script is generated from.
TEST(OptionTable, RowsMatchArgsAndAreUnique) {
  const std::vector<std::string> fields = {"Version",  "DetailVersion", "DoDebug",      "NbUri",
                                           "NbToken",  "TokenFile",     "NbActiveOnly", "SiteID",
                                           "TenantID", "PubCloudOnly",  "LvUri",        "Diff",
                                           "LvName",   "LvBridgeIface", "OutFile"};
  auto table = skarnwell::optionTable();
  ASSERT_EQ(table.size(), fields.size());
  for (size_t i = 0; i < table.size(); ++i) {
    const auto& o = table[i];
    EXPECT_EQ(o.field, fields[i]);
    EXPECT_EQ(skarnwell::findShort(o.shortName), &o);
    EXPECT_EQ(skarnwell::findLong(o.longName), &o);
    EXPECT_EQ(o.bareValue.has_value(),
              o.field == "NbToken" || o.field == "TenantID" || o.field == "LvUri");
    EXPECT_EQ(o.placeholder.empty(), o.arity == skarnwell::Arity::None) << o.field;
  }
  EXPECT_EQ(skarnwell::findShort('h'), &skarnwell::helpOption());
  EXPECT_EQ(skarnwell::flagLabel(*skarnwell::findLong("site-id")), "-s, --site-id");
}

}  // namespace
