// The console's signal handlers and the record they share with it (signals.h).
#include "terminal/signals.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "terminal/latin1.h"
#include "terminal/renderer.h"

namespace torgen {
namespace {

// ST: ends a string command (APC, DCS) that a signal cut; elsewhere it does nothing.
constexpr std::string_view kEndString = "\x1b\\";

// Signals whose default action ends the process: the terminal is given back, then
// the process dies by the same signal. The real-time signals SIGRTMIN..SIGRTMAX come
// on top. SIGKILL and SIGSTOP cannot be caught; SIGXFSZ is ignored by the run (a
// write past the file size limit fails instead).
constexpr std::array kEndingSignals = {SIGTERM, SIGHUP,  SIGQUIT,   SIGPIPE, SIGABRT, SIGUSR1, SIGUSR2,
                                       SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS,  SIGTRAP,
#ifdef SIGSTKFLT
                                       SIGSTKFLT,
#endif
#ifdef SIGPWR
                                       SIGPWR,
#endif
                                       SIGIO};
// Faults: the same, and the faulting instruction runs again under the disposition
// found at start (the default, or a sanitizer's handler).
constexpr std::array kFaultSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

// The alternate signal stack, so that a stack overflow still gives the terminal back.
alignas(16) char g_signal_stack[64 * 1024];

// Wakes the console's poll. Async-signal-safe.
void wake() {
  g_shared.woken = true;  // before the byte, so that a drain that clears it finds the byte
  if (g_shared.wake_fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_shared.wake_fd, &byte, 1);
  }
}

// Takes the terminal over again after a stop. Async-signal-safe.
void retake_terminal() {
  if (g_shared.tty_fd >= 0) {
    g_shared.termios_taken = true;
    ::tcsetattr(g_shared.tty_fd, TCSANOW, &g_shared.raw);
  }
  if (g_shared.screen_fd >= 0) {
    g_shared.screen_taken = true;
    write_all(g_shared.screen_fd, kEnterScreen);
    if (g_shared.kitty_wanted) {
      g_shared.kitty_pushed = true;
      write_all(g_shared.screen_fd, kPushKitty);
    }
  }
}

// Unblocks `signo` and sends it to this process.
void unblock_and_raise(int signo) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signo);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signo);
}

// Ends the process by `signo` once the found disposition has had its turn.
[[noreturn]] void die_by(int signo) {
  ::sigaction(signo, &g_shared.found_action[static_cast<std::size_t>(signo)], nullptr);
  unblock_and_raise(signo);
  ::signal(signo, SIG_DFL);
  unblock_and_raise(signo);
  ::_exit(128 + signo);
}

// SIGINT: the terminal's interrupt key, or a kill from outside: a break request.
void on_interrupt(int) {
  const int saved_errno = errno;
  if (KeyWatcher* watcher = g_shared.watcher.load()) watcher->request_break();
  g_shared.interrupted = true;
  wake();
  errno = saved_errno;
}

// SIGWINCH: the console checks the size at its next pump.
void on_resize(int) {
  const int saved_errno = errno;
  g_shared.resized = true;
  wake();
  errno = saved_errno;
}

// SIGCONT: the console redraws in full at its next pump.
void on_continue(int) {
  const int saved_errno = errno;
  g_shared.continued = true;
  wake();
  errno = saved_errno;
}

// SIGTSTP from outside: the terminal goes back to the shell while the process is
// stopped, and is taken over again when it continues. SIGSTOP, because a SIGTSTP
// with the default action is dropped in an orphaned process group.
void on_stop(int) {
  const int saved_errno = errno;
  give_back_terminal();
  ::raise(SIGSTOP);  // stops here until SIGCONT
  retake_terminal();
  g_shared.continued = true;
  wake();
  errno = saved_errno;
}

// The signals that end the process: give the terminal back and die by it.
void on_ending(int signo) {
  give_back_terminal();
  give_back_input();
  die_by(signo);
}

// SIGSEGV, SIGBUS, SIGFPE, SIGILL: give the terminal back; a real fault happens
// again on return, now under the found disposition.
void on_fault(int signo, siginfo_t* info, void*) {
  give_back_terminal();
  give_back_input();
  if (info == nullptr || info->si_code <= 0) die_by(signo);  // sent, not a fault
  ::sigaction(signo, &g_shared.found_action[static_cast<std::size_t>(signo)], nullptr);
}

// Installs `handler` for `signo` and remembers what was found. Signals found
// ignored stay ignored, except SIGINT, which is the break key.
void install(int signo, void (*handler)(int), void (*fault)(int, siginfo_t*, void*), sigset_t* handled) {
  const auto index = static_cast<std::size_t>(signo);
  struct sigaction found {};
  ::sigaction(signo, nullptr, &found);
  if (found.sa_handler == SIG_IGN && signo != SIGINT) return;
  g_shared.found_action[index] = found;
  struct sigaction ours {};
  // While one of these handlers gives the terminal back or takes it again, the others
  // wait, so that two signals at once cannot leave the terminal half restored.
  // Only the faults stay open: a fault in a handler must still end the process.
  sigfillset(&ours.sa_mask);
  for (int fault_signal : kFaultSignals) sigdelset(&ours.sa_mask, fault_signal);
  ours.sa_flags = SA_RESTART;
  if (fault != nullptr) {
    ours.sa_sigaction = fault;
    ours.sa_flags |= SA_SIGINFO | SA_ONSTACK;
  } else {
    ours.sa_handler = handler;
    ours.sa_flags |= SA_ONSTACK;
  }
  g_shared.installed[index] = true;
  ::sigaction(signo, &ours, nullptr);
  sigaddset(handled, signo);
}

}  // namespace

SignalShared g_shared;


bool write_frame(std::string_view bytes) {
  g_shared.frame_cut = false;
  g_shared.in_frame = true;
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  bool ok = true;
  while (left > 0 && !g_shared.frame_cut.load()) {
    const ssize_t n = ::write(1, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd pf{1, POLLOUT, 0};
      ::poll(&pf, 1, -1);
    } else if (!(n < 0 && errno == EINTR)) {
      ok = false;
      break;
    }
  }
  g_shared.in_frame = false;
  return ok;
}

void give_back_terminal(bool keep_typeahead) {
  // The keyboard protocol goes first, so that the flush of the settings below also
  // drops keys typed in its encoding up to that moment.
  if (g_shared.screen_fd >= 0) {
    if (g_shared.in_frame.exchange(false)) {  // a frame cut short: its string ended
      write_all(g_shared.screen_fd, kEndString);
      g_shared.frame_cut = true;
    }
    if (g_shared.kitty_pushed.exchange(false)) write_all(g_shared.screen_fd, kPopKitty);
    if (g_shared.screen_taken.exchange(false)) {
      if (g_shared.latin1.load()) write_all(g_shared.screen_fd, kDecGraphicsOff);
      write_all(g_shared.screen_fd, Renderer::removal(g_shared.pixels.load()));
      write_all(g_shared.screen_fd, kLeaveScreen[static_cast<std::size_t>(g_shared.found_shape.load())]);
    }
  }
  if (g_shared.termios_taken.exchange(false)) {
    ::tcsetattr(g_shared.tty_fd, keep_typeahead ? TCSANOW : TCSAFLUSH, &g_shared.found);
  }
}

void give_back_input() {
  const std::size_t unread = g_shared.input_unread.exchange(0);
  if (unread > 0) ::lseek(0, -static_cast<off_t>(unread), SEEK_CUR);
}

void reset_shared() {
  g_shared.tty_fd = -1;
  g_shared.screen_fd = -1;
  g_shared.wake_fd = -1;
  g_shared.termios_taken = false;
  g_shared.screen_taken = false;
  g_shared.kitty_pushed = false;
  g_shared.kitty_wanted = false;
  g_shared.found_shape = 0;
  g_shared.pixels = PixelProtocol::kNone;
  g_shared.latin1 = false;
  g_shared.watcher = nullptr;
  g_shared.interrupted = false;
  g_shared.resized = false;
  g_shared.continued = false;
  g_shared.input_unread = 0;
  g_shared.installed.fill(false);
}

void install_signals(bool tty, bool picture, SignalsFound& found) {
  sigset_t handled;
  sigemptyset(&handled);
  install(SIGINT, on_interrupt, nullptr, &handled);
  install(SIGXFSZ, SIG_IGN, nullptr, &handled);
  if (tty) {
    install(SIGTSTP, on_stop, nullptr, &handled);
    install(SIGCONT, on_continue, nullptr, &handled);
    for (const int signo : kEndingSignals) install(signo, on_ending, nullptr, &handled);
    for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) install(signo, on_ending, nullptr, &handled);
    for (const int signo : kFaultSignals) install(signo, nullptr, on_fault, &handled);
    // Keep a sanitizer's alternate stack; else bring one of our own.
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
      stack_t ours{};
      ours.ss_sp = g_signal_stack;
      ours.ss_size = sizeof g_signal_stack;
      if (::sigaltstack(&ours, &found.stack) == 0) found.stack_installed = true;
    }
  }
  if (picture) install(SIGWINCH, on_resize, nullptr, &handled);
  // The console's own signals must get through.
  sigset_t needed;
  sigemptyset(&needed);
  for (const int signo : {SIGINT, SIGTSTP, SIGCONT, SIGWINCH}) {
    if (sigismember(&handled, signo) == 1) sigaddset(&needed, signo);
  }
  ::sigprocmask(SIG_UNBLOCK, &needed, nullptr);
}

void restore_signals(SignalsFound& found) {
  for (std::size_t signo = 1; signo < g_shared.installed.size(); ++signo) {
    if (!g_shared.installed[signo]) continue;
    ::sigaction(static_cast<int>(signo), &g_shared.found_action[signo], nullptr);
    g_shared.installed[signo] = false;
  }
  if (found.stack_installed) {
    ::sigaltstack(&found.stack, nullptr);
    found.stack_installed = false;
  }
  ::sigprocmask(SIG_SETMASK, &found.mask, nullptr);
}

}  // namespace torgen
