// The bounded, sleeping wait for a set file's flock.
#include "qset/set_lock.h"

#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace torgen {

void LockWaiter::sleep(std::chrono::microseconds step) { std::this_thread::sleep_for(step); }

LockOutcome take_lock(int fd, int operation, LockWaiter& waiter) {
  using Clock = std::chrono::steady_clock;
  constexpr std::chrono::microseconds kFirstStep{100};
  constexpr std::chrono::microseconds kLongestStep{20000};
  // Calls ended() however the wait ends, a throw from sleep() among the ways.
  struct Wait {
    LockWaiter& waiter;
    bool began = false;
    ~Wait() {
      if (began) waiter.ended();
    }
  } wait{waiter};
  Clock::time_point deadline{};
  auto step = kFirstStep;
  for (;;) {
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK, so this loop bounds the wait, not
    // the kernel.
    if (::flock(fd, operation | LOCK_NB) == 0) return LockOutcome::kTaken;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return LockOutcome::kNoLocking;
    const Clock::time_point now = Clock::now();
    if (!wait.began) {
      deadline = now + waiter.limit();
      // A zero limit leaves before began is set, so neither waiting() nor ended() is called.
      if (waiter.limit() <= Clock::duration::zero()) return LockOutcome::kBusy;
      // Set before waiting(), so that ended() follows even if waiting() throws.
      wait.began = true;
      waiter.waiting();
    } else if (now >= deadline) {
      return LockOutcome::kBusy;
    }
    // The cast drops any fraction of a microsecond; the one added carries the last sleep past the
    // deadline, so the next refusal gives up.
    waiter.sleep(std::min(step, std::chrono::duration_cast<std::chrono::microseconds>(deadline - now) +
                                    std::chrono::microseconds(1)));
    // The steps run 100, 200, 400 up to 12800 us, then stay at 20000.
    step = std::min(step * 2, kLongestStep);
  }
}

}  // namespace torgen
