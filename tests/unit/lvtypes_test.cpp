#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lvtypes/generic.h"

using lvtypes::ErrInvalidLvBool;
using lvtypes::LvBool;

TEST(LvBool, MarshalText) {
  EXPECT_EQ(LvBool{true}.MarshalText(), "yes");
  EXPECT_EQ(LvBool{false}.MarshalText(), "no");
  const LvBool yes{true};
  EXPECT_EQ(lvtypes::MarshalText(&yes), "yes");
  // A null pointer yields empty text, distinct from false's "no".
  EXPECT_EQ(lvtypes::MarshalText(nullptr), "");
}

TEST(LvBool, UnmarshalText) {
  struct Case {
    std::string text;
    bool before;
    bool after;
    bool rejected;
  };
  const Case cases[] = {
      {"yes", false, true, false},
      {"YES", false, true, false},
      {" \tYes\n", false, true, false},
      {"no", true, false, false},
      {"No", true, false, false},
      {"\r\n NO \v\f", true, false, false},
      {"\xC2\xA0yes\xE3\x80\x80", false, true, false},  // no-break and ideographic spaces
      // Nothing to read: the value stays.
      {"", true, true, false},
      {"", false, false, false},
      {" \t\n", true, true, false},
      // Refused: the value stays.
      {"true", false, false, true},
      {"y", false, false, true},
      {"1", true, true, true},
      {"yes please", false, false, true},
      {"n o", true, true, true},
      {"yes\xC2", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    LvBool b{c.before};
    const lvtypes::LvError* err = b.UnmarshalText(c.text);
    EXPECT_EQ(err, c.rejected ? &ErrInvalidLvBool : nullptr);
    EXPECT_EQ(b.value, c.after);
  }
}

TEST(LvBool, ErrorIsOneSharedValue) {
  LvBool a, b;
  EXPECT_EQ(a.UnmarshalText("maybe"), b.UnmarshalText("perhaps"));
  EXPECT_EQ(ErrInvalidLvBool.text, "an LvBool must be either 'yes' or 'no'");
}
