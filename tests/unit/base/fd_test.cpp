// The descriptor owner: it closes what it owns, once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

#include "base/fd.h"
#include "pipepair.h"

namespace skarnwell {
namespace {

bool isOpen(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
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

}  // namespace
}  // namespace skarnwell
