// A step's failure: the step's own, or memory run out while it ran.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "base/exitcodes.h"
#include "failure.h"

// While set, every allocation through operator new fails, as when memory has
// run out; malloc and the exception's own storage are not touched. Every
// form but the aligned ones is replaced, so that each delete meets its new.
thread_local bool refuseNew = false;

// They take from malloc and give back to free, which the compiler, inlining
// them in this file, would take for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  if (refuseNew) throw std::bad_alloc();
  if (void* p = std::malloc(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  return ::operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return refuseNew ? nullptr : std::malloc(n != 0 ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
  return ::operator new(n, t);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace skarnwell {
namespace {

// Memory that runs out in a step ends it like the step's other errors, with
// the step's status and log line.
TEST(Guarded, MapsMemoryExhaustionToTheStepsFailure) {
  auto fine = guarded(kExitNetBox, "fetching VLANs", []() -> StepResult<int> { return 7; });
  ASSERT_TRUE(fine);
  EXPECT_EQ(*fine, 7);

  auto failed = guarded(kExitNetBox, "fetching VLANs",
                        []() -> StepResult<int> { return stepFailed(5, "x", {"e"}); });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().status, 5);  // the step's own failure passes unchanged

  auto exhausted =
      guarded(kExitOutFile, "writing file", []() -> StepResult<void> { throw std::bad_alloc(); });
  ASSERT_FALSE(exhausted);
  EXPECT_EQ(exhausted.error().status, kExitOutFile);
  EXPECT_EQ(exhausted.error().doing, "writing file");
  EXPECT_EQ(exhausted.error().err.text, "out of memory");
  EXPECT_EQ(exhausted.error().shown, Failure::Shown::Report);
}

// The failure keeps a step's text however long, even when no memory at all
// is left by the time the step gives up.
TEST(Guarded, KeepsALongStepTextWhenNoMemoryIsLeft) {
  const std::string doing = "adding network to/modifying network in Libvirt";
  auto exhausted = guarded(kExitLibvirt, doing, []() -> StepResult<void> {
    refuseNew = true;
    throw std::bad_alloc();
  });
  refuseNew = false;
  ASSERT_FALSE(exhausted);
  EXPECT_EQ(exhausted.error().status, kExitLibvirt);
  EXPECT_EQ(exhausted.error().doing, doing);
  EXPECT_EQ(exhausted.error().err.text, "out of memory");
}

}  // namespace
}  // namespace skarnwell
