// Delivery of the interrupt and terminal-stop signals (SIGINT, SIGTSTP) into a
// one-slot queue instead of their usual action, for the secret prompt.
//
// The queue is process-wide, as signal actions are: one trap at a time. A
// signal that arrives while the slot holds another is dropped.
#pragma once

#include <optional>

#include "base/errs.h"

namespace skarnwell {

// Empties the queue and routes the two signals into it; their previous
// actions are kept for releaseSignals.
Status trapSignals();

// Gives the two signals their previous actions back. Safe to call again.
void releaseSignals();

// A descriptor that turns readable when a signal waits in the queue.
int signalQueueFd();

// Takes the waiting signal, if any, and clears the wake-up.
std::optional<int> takeSignal();

}  // namespace skarnwell
