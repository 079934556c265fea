// Points in time as UTC dates.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "version/utctime.h"

namespace {

TEST(FormatUTC, Cases) {
  struct Case {
    std::optional<int64_t> seconds;
    const char* text;
  };
  // The pairs one second apart pin the calendar's edges. 2000 has a February 29, but in 2100 the
  // second after February 28 23:59:59 is already March 1. Year 0000 exists, and the second before
  // it falls in -0001. The int64_t limits check that the year calculation does not overflow.
  const Case cases[] = {
      {std::nullopt, "0001-01-01 00:00:00 +0000 UTC"},
      {-62135596800, "0001-01-01 00:00:00 +0000 UTC"},
      {0, "1970-01-01 00:00:00 +0000 UTC"},
      {-1, "1969-12-31 23:59:59 +0000 UTC"},
      {1700000000, "2023-11-14 22:13:20 +0000 UTC"},
      {951782400, "2000-02-29 00:00:00 +0000 UTC"},
      {4107542399, "2100-02-28 23:59:59 +0000 UTC"},
      {4107542400, "2100-03-01 00:00:00 +0000 UTC"},
      {253402300800, "10000-01-01 00:00:00 +0000 UTC"},
      {-62167219200, "0000-01-01 00:00:00 +0000 UTC"},
      {-62167219201, "-0001-12-31 23:59:59 +0000 UTC"},
      {std::numeric_limits<int64_t>::max(), "292277026596-12-04 15:30:07 +0000 UTC"},
      {std::numeric_limits<int64_t>::min(), "-292277022657-01-27 08:29:52 +0000 UTC"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(version::FormatUTC(c.seconds), c.text);
  }
}

}  // namespace
