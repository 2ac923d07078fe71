// nivor's wait for a set that another program keeps locked, where it has no console
// (the tools, and a set named for a round before the console starts): a note on
// standard error while it waits, and a break (SIGINT) that ends the wait.
#pragma once

#include <signal.h>

#include <string>
#include <string_view>

#include "qset/set_lock.h"

namespace torgen::quiz {

// A break (SIGINT) during the wait; nivor ends with status 130.
struct WaitBroken {};

// The wait on standard error. SIGINT is blocked only while it waits, and taken
// there by sigtimedwait, so that the sleep itself notices a break; a SIGINT found
// ignored stays ignored.
class StderrWait final : public LockWaiter {
 public:
  explicit StderrWait(std::string name) : name_(std::move(name)) {}
  void waiting() override;
  void sleep(std::chrono::microseconds step) override;  // throws WaitBroken
  void ended() override;

 private:
  std::string name_;
  sigset_t found_mask_{};
};

// The note on standard error of a wait for the set `name` (shown without a control),
// up to `seconds`: one line.
std::string lock_note(std::string_view name, long long seconds);

// Exit status of a break.
inline constexpr int kBreakStatus = 130;

}  // namespace torgen::quiz
