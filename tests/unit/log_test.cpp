#include <gtest/gtest.h>

#include "log.h"

using skarnwell::Logger;

TEST(Log, LineFormat) {
  auto loc = std::source_location::current();
  // 2023-11-14 22:13:20.000042 UTC
  const long long t = 1700000000LL * 1000000 + 42;
  // The blanks at the end of the prefix are trimmed, so one blank precedes the date.
  auto quiet = Logger::setup(false, "Skarnwell  ");
  EXPECT_EQ(quiet.formatLine("ERROR", "main: 100% done", loc, t),
            "Skarnwell 2023/11/14 22:13:20.000042 [ERROR] main: 100% done\n");
  // The closing line break is added even when the message already ends in one.
  EXPECT_EQ(quiet.formatLine("ERROR", "two\n", loc, t),
            "Skarnwell 2023/11/14 22:13:20.000042 [ERROR] two\n\n");
  auto loud = Logger::setup(true, "Skarnwell");
  EXPECT_EQ(loud.formatLine("DEBUG", "x", loc, t),
            std::string("Skarnwell 2023/11/14 22:13:20.000042 ") + loc.file_name() + ":" +
                std::to_string(loc.line()) + ": [DEBUG] x\n");
}
