#include "term/prompt_sigtrap.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "base/errnotext.h"

namespace skarnwell {
namespace {

constexpr int kTrapSigs[] = {SIGINT, SIGTSTP};

// The slot holds a signal number, 0 when empty. The pipe wakes the reader;
// both stay open for the life of the process so that a handler still running
// on another thread never writes to a closed descriptor.
std::atomic<int> gSlot{0};
int gWake[2] = {-1, -1};
std::once_flag gWakeOnce;
int gWakeErr = 0;

std::mutex gTrapLock;
bool gTrapped = false;
struct sigaction gPrevious[std::size(kTrapSigs)];

static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free slot");

extern "C" void onTrappedSignal(int signo) {
  int saved = errno;
  int empty = 0;
  if (gSlot.compare_exchange_strong(empty, signo)) {
    char b = 1;
    (void)!::write(gWake[1], &b, 1);
  }
  errno = saved;
}

void drainWake() {
  char buf[64];
  while (::read(gWake[0], buf, sizeof buf) > 0) {
  }
}

}  // namespace

Status trapSignals() {
  std::call_once(gWakeOnce, [] {
    if (::pipe2(gWake, O_CLOEXEC | O_NONBLOCK) != 0) gWakeErr = errno;
  });
  if (gWakeErr != 0) return fail(errnoText(gWakeErr));

  std::lock_guard<std::mutex> g(gTrapLock);
  drainWake();
  gSlot.store(0);
  struct sigaction sa {};
  sa.sa_handler = onTrappedSignal;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (int s : kTrapSigs) sigaddset(&sa.sa_mask, s);
  for (size_t i = 0; i < std::size(kTrapSigs); ++i) {
    if (::sigaction(kTrapSigs[i], &sa, &gPrevious[i]) != 0) {
      int err = errno;
      for (size_t j = 0; j < i; ++j) ::sigaction(kTrapSigs[j], &gPrevious[j], nullptr);
      return fail(errnoText(err));
    }
  }
  gTrapped = true;
  return {};
}

void releaseSignals() {
  std::lock_guard<std::mutex> g(gTrapLock);
  if (!gTrapped) return;
  for (size_t i = 0; i < std::size(kTrapSigs); ++i) {
    ::sigaction(kTrapSigs[i], &gPrevious[i], nullptr);
  }
  gTrapped = false;
}

int signalQueueFd() {
  return gWake[0];
}

std::optional<int> takeSignal() {
  drainWake();
  int s = gSlot.exchange(0);
  if (s == 0) return std::nullopt;
  return s;
}

}  // namespace skarnwell
