/*
 * Swaps the handlers of three signals for one that just notes a number in a process-wide variable,
 * and puts the saved handlers back on destruction. The variable is cleared by the next instance,
 * not by the destructor.
 */
#include "libvirt/importsignals.h"

#include <array>

namespace skarnwell {
namespace {

// saved_ in the header has room for three dispositions, matched to this list by index; a longer
// list needs a larger array.
constexpr std::array<int, 3> kHeld = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t gCaught = 0;

void record(int sig) {
  // The first signal wins: SIGINT followed by SIGTERM leaves SIGINT recorded.
  if (gCaught == 0) gCaught = sig;
}

}  // namespace

ImportSignals::ImportSignals() {
  // Cleared before the handlers go in, so that a signal arriving right after is not wiped out.
  gCaught = 0;
  struct sigaction act {};
  act.sa_handler = record;
  sigemptyset(&act.sa_mask);
  for (int sig : kHeld) sigaddset(&act.sa_mask, sig);
  // Calls under way go on: libvirt's own waits are not cut short.
  act.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kHeld.size(); ++i) sigaction(kHeld[i], &act, &saved_[i]);
}

ImportSignals::~ImportSignals() {
  for (size_t i = 0; i < kHeld.size(); ++i) sigaction(kHeld[i], &saved_[i], nullptr);
}

int ImportSignals::caught() const {
  return gCaught;
}

const char* signalName(int sig) {
  switch (sig) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

}  // namespace skarnwell
