// The yes/no boolean of libvirt's XML, and its text when optional.
#include <gtest/gtest.h>

#include "lvtypes/generic.h"

using lvtypes::LvBool;

TEST(LvBool, MarshalText) {
  EXPECT_EQ(LvBool{true}.MarshalText(), "yes");
  EXPECT_EQ(LvBool{false}.MarshalText(), "no");
  const LvBool yes{true};
  EXPECT_EQ(lvtypes::MarshalText(&yes), "yes");
  EXPECT_EQ(lvtypes::MarshalText(nullptr), "");
}
