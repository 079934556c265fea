// The descriptor owner, the write loop and the errno texts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <utility>

#include "base/errnotext.h"
#include "base/fd.h"
#include "base/writeall.h"

namespace skarnwell {
namespace {

// Runs the descriptor owner and the write loop on real pipes, and the errno texts on a table.
// makePipe hands out both ends as Fd owners; the ownership test keeps the raw number aside and
// asks the kernel through isOpen, since an emptied Fd can no longer tell.
bool isOpen(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

std::pair<Fd, Fd> makePipe() {
  int fds[2];
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  return {Fd(fds[0]), Fd(fds[1])};
}

TEST(Fd, ClosesOnceWhereverItsOwnershipEnds) {
  auto [r, w] = makePipe();
  const int raw = r.get();
  {
    Fd moved(std::move(r));
    EXPECT_EQ(r.get(), -1);
    EXPECT_FALSE(r);
    Fd target;
    target = std::move(moved);
    EXPECT_EQ(target.get(), raw);
    EXPECT_TRUE(isOpen(raw));
  }
  EXPECT_FALSE(isOpen(raw));  // the last owner closed it

  const int kept = w.release();
  w.reset();  // owns nothing: closes nothing
  EXPECT_TRUE(isOpen(kept));
  w.reset(kept);
  w.reset();
  EXPECT_FALSE(isOpen(kept));
}

TEST(WriteAll, WritesTextLargerThanThePipeHoldsAndReportsErrno) {
  auto [r, w] = makePipe();
  const std::string text(1 << 20, 'x');  // many times a pipe's buffer
  std::string read;
  // The text is 1,048,576 bytes, so writeAll blocks once the pipe is full; it can finish only
  // while another thread drains the pipe.
  std::thread reader([&, fd = r.get()] {
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
      read.append(buf, static_cast<size_t>(n));
  });
  EXPECT_TRUE(writeAll(w.get(), text));
  // Closing the write end must come before join: only then does read return 0 and end the reader's
  // loop. Otherwise both threads would wait forever.
  w.reset();
  reader.join();
  EXPECT_EQ(read, text);

  auto bad = writeAll(-1, "x");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), EBADF);
}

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
