// Threads that nobody joins, for the libvirt side's waits (lvevents.h,
// lvopen.h): they run until their work ends or the process does.
#pragma once

#include "base/errs.h"

namespace skarnwell {

// Runs fn(arg) on a detached thread that takes no signals (every signal is
// blocked on it, so that signals reach the run flow's thread as if the
// thread did not exist). fn must not throw. On failure fn never runs and the
// caller still owns arg.
Status startDetached(void* (*fn)(void*), void* arg);

}  // namespace skarnwell
