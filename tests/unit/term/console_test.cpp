// Standard output's writers: the network definition as printed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "term/console.h"

namespace {

TEST(PrintDocument, AddsExactlyOneLineFeed) {
  FILE* tmp = std::tmpfile();
  ASSERT_NE(tmp, nullptr);
  const int saved = dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  dup2(fileno(tmp), STDOUT_FILENO);
  skarnwell::printDocument("<network>\n</network>");
  // Text still held in a buffer at this point would reach the real standard output, and the
  // comparison would fail.
  dup2(saved, STDOUT_FILENO);
  close(saved);
  // The duplicated descriptor shares its offset with tmp, so reading must go back to the start.
  std::rewind(tmp);
  char buf[64] = {};
  const size_t n = std::fread(buf, 1, sizeof buf, tmp);
  std::fclose(tmp);
  EXPECT_EQ(std::string(buf, n), "<network>\n</network>\n");
}

}  // namespace
