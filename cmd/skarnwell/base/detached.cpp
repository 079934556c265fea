#include "base/detached.h"

#include <pthread.h>
#include <signal.h>

#include "base/errnotext.h"

namespace skarnwell {

Status startDetached(void* (*fn)(void*), void* arg) {
  // A new thread starts with its creator's signal mask: block all for the
  // creation, then give the caller its own mask back.
  sigset_t all;
  sigset_t old;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  pthread_t t{};
  const int rc = ::pthread_create(&t, nullptr, fn, arg);
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (rc != 0) return fail("cannot start a thread: " + errnoText(rc, ErrnoStyle::Continued));
  ::pthread_detach(t);
  return {};
}

}  // namespace skarnwell
