// The lock wait of nivor without a console.
#include "quiz/stderr_wait.h"

#include <unistd.h>

#include <ctime>

#include "screen/cp437.h"
#include "posix/write_all.h"

namespace torgen::quiz {

namespace {

sigset_t interrupt_only() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  return set;
}

}  // namespace

std::string lock_note(std::string_view name, long long seconds) {
  std::string text = "nivor: ";
  text += shown_utf8(name);
  text += ": locked by another program; waiting up to ";
  text += std::to_string(seconds);
  text += " seconds\n";
  return text;
}

// The break is held before the note is written, so that one typed as soon as the
// note shows ends the wait rather than the process.
void StderrWait::waiting() {
  const sigset_t set = interrupt_only();
  ::pthread_sigmask(SIG_BLOCK, &set, &found_mask_);
  write_all(STDERR_FILENO, lock_note(name_, std::chrono::duration_cast<std::chrono::seconds>(limit()).count()));
}

void StderrWait::sleep(std::chrono::microseconds step) {
  const sigset_t set = interrupt_only();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(step);
  timespec span{static_cast<std::time_t>(seconds.count()),
                static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(step - seconds).count())};
  // EAGAIN: the step has passed; EINTR: another signal, and the next try comes sooner.
  if (::sigtimedwait(&set, nullptr, &span) == SIGINT) throw WaitBroken{};
}

void StderrWait::ended() { ::pthread_sigmask(SIG_SETMASK, &found_mask_, nullptr); }

}  // namespace torgen::quiz
