// A pipe whose two ends are owned descriptors: the read end, then the write end.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

#include "base/fd.h"

inline std::pair<skarnwell::Fd, skarnwell::Fd> makePipe() {
  int fds[2];
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  return {skarnwell::Fd(fds[0]), skarnwell::Fd(fds[1])};
}
