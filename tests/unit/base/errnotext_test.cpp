// The errno texts: as a sentence, or continuing one.
#include <gtest/gtest.h>

#include <cerrno>
#include <string_view>

#include "base/errnotext.h"

namespace skarnwell {
namespace {

// Compares errnoText with a table of error number, style and wording. EACCES appears in both
// styles, differing only in the case of its first letter; 9999 reads "Unknown error 9999" as a
// sentence but "errno 9999" when continued.
TEST(ErrnoText, SentenceOrContinuedForm) {
  struct Case {
    int err;
    ErrnoStyle style;
    std::string_view text;
  };
  const Case cases[] = {
      {EACCES, ErrnoStyle::Sentence, "Permission denied"},
      {EACCES, ErrnoStyle::Continued, "permission denied"},
      {ENOTTY, ErrnoStyle::Sentence, "Inappropriate ioctl for device"},
      {ENOTDIR, ErrnoStyle::Continued, "not a directory"},
      {9999, ErrnoStyle::Sentence, "Unknown error 9999"},
      {9999, ErrnoStyle::Continued, "errno 9999"},
  };
  for (const Case& c : cases) EXPECT_EQ(errnoText(c.err, c.style), c.text) << c.err;
}

}  // namespace
}  // namespace skarnwell
