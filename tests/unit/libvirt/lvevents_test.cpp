// The keepalive of a libvirt connection: the probes that cover a bound.
#include <gtest/gtest.h>

#include <chrono>

#include "libvirt/lvevents.h"

namespace {

TEST(LvOpen, KeepAliveCoversTheBound) {
  struct Case {
    long bound;
    int interval;
    unsigned count;  // given up after interval * (count + 1) s
  };
  const Case cases[] = {{1, 1, 1},  {2, 1, 1},  {3, 1, 2},  {9, 1, 8},
                        {10, 2, 4}, {30, 6, 4}, {31, 6, 4}, {3600, 720, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bound);
    const auto t = skarnwell::keepAliveTimes(std::chrono::seconds(c.bound));
    EXPECT_EQ(t.interval, c.interval);
    EXPECT_EQ(t.count, c.count);
  }
}

}  // namespace
