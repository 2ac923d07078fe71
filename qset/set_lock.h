// The flock on a set file, taken by the writer (exclusive, for the time of one
// record) and by every reader (shared, for the time of one reading), each waiting
// the same bounded time for another program's hold to end.
#pragma once

#include <chrono>

namespace torgen {

// How long torgen and nivor wait for another program's lock on a set: a writer
// holds it well under a millisecond, but for the fsync of its record.
inline constexpr std::chrono::milliseconds kLockWait{5000};

// What a program does while it waits for a lock: tries again after sleeps growing
// from 100 us to 20 ms, until its limit. A program with a console or a break to
// notice overrides the note and the sleep; sleep() may end the wait by throwing.
class LockWaiter {
 public:
  virtual ~LockWaiter() = default;
  // How long to wait at most: kLockWait, or zero for a look that takes no wait.
  virtual std::chrono::milliseconds limit() const { return kLockWait; }
  // Once, when the first try finds the lock held: the wait begins.
  virtual void waiting() {}
  // Sleeps about `step` before the next try.
  virtual void sleep(std::chrono::microseconds step);
  // Once after a wait that began, whether the lock was had or not.
  virtual void ended() {}
};

enum class LockOutcome : unsigned char {
  kTaken,       // the lock is held
  kBusy,        // another program held it past the limit
  kNoLocking,   // the file system refuses flock (errno says why): used unlocked
};

// Takes flock `operation` (LOCK_SH or LOCK_EX) on `fd`, waiting as `waiter` says.
LockOutcome take_lock(int fd, int operation, LockWaiter& waiter);

}  // namespace torgen
