/*
 * Checks log lines in two ways. formatLine is given a fixed time and location, so whole lines can
 * be compared; error() writes to standard error at the current time, so those checks look only at
 * the text from the level onward.
 */
#include <gtest/gtest.h>

#include "term/log.h"

using skarnwell::Logger;

TEST(Log, LineFormat) {
  auto loc = std::source_location::current();
  // 2023-11-14 22:13:20.000042 UTC
  const long long t = 1700000000LL * 1000000 + 42;
  // The two blanks that end this prefix come out as one before the date.
  auto quiet = Logger::setup(false, "Skarnwell  ");
  EXPECT_EQ(quiet.formatLine("ERROR", "main: 100% done", loc, t),
            "Skarnwell 2023/11/14 22:13:20.000042 [ERROR] main: 100% done\n");
  // The line's own line feed is added even when the message already ends in one.
  EXPECT_EQ(quiet.formatLine("ERROR", "two\n", loc, t),
            "Skarnwell 2023/11/14 22:13:20.000042 [ERROR] two\n\n");
  auto loud = Logger::setup(true, "Skarnwell");
  EXPECT_EQ(loud.formatLine("DEBUG", "x", loc, t),
            std::string("Skarnwell 2023/11/14 22:13:20.000042 ") + loc.file_name() + ":" +
                std::to_string(loc.line()) + ": [DEBUG] x\n");
}

// Text values stay on their line; a body that the format puts on the next
// lines keeps its own.
TEST(Log, TextValuesKeepToTheirLine) {
  auto log = Logger::setup(false, "Skarnwell");
  const std::string fromServer = "expired\r\nSkarnwell 2030/01/01 00:00:00.000000 [ERROR] forged";
  testing::internal::CaptureStderr();
  log.error("NbClient.getSites: {} and {} and {}", fromServer, std::string_view("x\ny"), 7);
  // Only the value wrapped in Lines keeps its line feed; the plain strings beside it show theirs
  // as a backslash and a letter.
  log.error("NbClient.getSites: status '{}' for '{}':\n{}", "403 A\rB", "p\n",
            skarnwell::Lines{"line one\nline two"});
  // This line feed belongs to the format, not to a value, so it is not escaped.
  log.error("kept as written\n");
  const std::string out = testing::internal::GetCapturedStderr();
  const auto at = out.find("[ERROR]");
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_NE(out.find("[ERROR] NbClient.getSites: expired\\r\\nSkarnwell 2030/01/01 00:00:00.000000 "
                     "[ERROR] forged and x\\ny and 7\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("[ERROR] NbClient.getSites: status '403 A\\rB' for 'p\\n':\n"
                     "line one\nline two\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("[ERROR] kept as written\n\n"), std::string::npos) << out;
  EXPECT_EQ(out.find('\r'), std::string::npos);
}
