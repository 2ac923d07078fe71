// SignalHeld: one signal held back for a scope, for a system call whose signal
// would otherwise end the run (SIGPIPE from a FIFO whose reader has gone, SIGIO from
// a broken file lease). One that came meanwhile is taken and dropped before the mask
// is given back, unless the signal was held back already when the scope began.
#pragma once

#include <pthread.h>
#include <signal.h>

namespace torgen {

class SignalHeld {
 public:
  // Holds `signo` back until the end of the scope; with `hold` false, does nothing.
  explicit SignalHeld(int signo, bool hold = true) : hold_(hold), signo_(signo) {
    if (!hold_) return;
    sigemptyset(&held_);
    sigaddset(&held_, signo_);
    ::pthread_sigmask(SIG_BLOCK, &held_, &found_);
  }
  ~SignalHeld() {
    if (!hold_) return;
    const timespec now{0, 0};
    while (sigismember(&found_, signo_) == 0 && ::sigtimedwait(&held_, nullptr, &now) == signo_) {
    }
    ::pthread_sigmask(SIG_SETMASK, &found_, nullptr);
  }
  SignalHeld(const SignalHeld&) = delete;
  SignalHeld& operator=(const SignalHeld&) = delete;

 private:
  bool hold_;
  int signo_;
  sigset_t held_{};
  sigset_t found_{};
};

}  // namespace torgen
