// The write loop: everything written, however much, or the errno.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "base/writeall.h"
#include "pipepair.h"

namespace skarnwell {
namespace {

TEST(WriteAll, WritesTextLargerThanThePipeHoldsAndReportsErrno) {
  auto [r, w] = makePipe();
  const std::string text(1 << 20, 'x');  // many times a pipe's buffer
  std::string read;
  std::thread reader([&, fd = r.get()] {
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
      read.append(buf, static_cast<size_t>(n));
  });
  EXPECT_TRUE(writeAll(w.get(), text));
  w.reset();
  reader.join();
  EXPECT_EQ(read, text);

  auto bad = writeAll(-1, "x");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), EBADF);
}

}  // namespace
}  // namespace skarnwell
