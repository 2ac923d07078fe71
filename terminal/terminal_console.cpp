// TerminalConsole: the Console on Linux (termios, the alternate screen, the kitty
// keyboard protocol, signals, redirected streams and the printer).
//
// Bytes sent to the terminal besides the renderer's frames:
//   CSI ?1049h   enter the alternate screen        CSI ?1049l   leave it
//   CSI ?25l     hide the cursor                   CSI ?25h     show it
//   CSI ? u      ask for the keyboard protocol's flags (reply CSI ? flags u)
//   DCS $ q SP q ST  DECRQSS: ask for the cursor shape (reply DCS 1 $ r Ps SP q ST)
//   the graphics queries of terminal/probe.h (kitty graphics, cell and text area
//                size, colour 7, XTVERSION, secondary device attributes)
//   the character set query of terminal/probe.h (é, then CSI 6 n: where the cursor went)
//   CSI c        primary device attributes; every terminal answers, which ends the query
//                (its attribute 4: sixel)
//   CSI 16 t CSI 14 t CSI c   after a resize whose window tells no pixel size: the
//                cell size again, whenever its reply comes
//   the renderer's image removal (terminal/renderer.h) before the main screen comes back
//   ESC \        ST, first of all when a signal gives the terminal back in the middle
//                of a frame: it ends a string command (APC, DCS) the frame was cut in
//   CSI > 1 u    push keyboard protocol flags 1 (disambiguate escape codes)
//   CSI < u      pop them again
//   CSI 0 m      reset the character attributes
//   ESC ( B      ASCII in G0, on a Latin-1 terminal (whose frames use DEC line drawing)
//   CSI Ps SP q  DECSCUSR: the cursor shape found at start, or the terminal's
//                default (Ps 0) when the terminal did not tell it
//   CSI H CSI 2J home and clear, before a full redraw or the size notice
//   CSI r ; 1 H  to the start of row r, for each row of the size notice
//
// Which terminal: the one on standard input when it is one (keys are read from it),
// else the one on standard output (the picture goes there and its echo is switched
// off). Signal handlers find what they need in one static record, filled before they
// are installed; they only use async-signal-safe calls.
#include "terminal/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "terminal/latin1.h"
#include "terminal/probe.h"
#include "terminal/renderer.h"
#include "keyboard/key_decoder.h"
#include "supervision/error.h"

namespace torgen {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kMinRows = 25;
constexpr int kMinColumns = 80;
constexpr milliseconds kQueryWait{300};    // longest wait for the keyboard protocol reply
// How long after a round trip's queries their replies are still expected, so that
// a reply in pieces is put together however late its rest comes. A terminal that
// never answers the device attributes request holds a lone Esc that long.
constexpr milliseconds kReplyPatience{5000};
// A poll that took this long has slept: the input came while it waited.
constexpr std::chrono::microseconds kSleptAtLeast{50};

constexpr std::string_view kEnterScreen = "\x1b[?1049h\x1b[?25l";
// Leaving the screen, for each cursor shape that goes back (DECSCUSR Ps 0..6): the
// bytes are fixed, so a signal handler only picks one. The shape and the shown cursor
// come after the main screen is back, so that a terminal that restores its cursor
// with the main screen (libvterm does, shape included) ends with them too.
constexpr std::array<std::string_view, 7> kLeaveScreen = {
    "\x1b[0m\x1b[?1049l\x1b[0 q\x1b[?25h", "\x1b[0m\x1b[?1049l\x1b[1 q\x1b[?25h",
    "\x1b[0m\x1b[?1049l\x1b[2 q\x1b[?25h", "\x1b[0m\x1b[?1049l\x1b[3 q\x1b[?25h",
    "\x1b[0m\x1b[?1049l\x1b[4 q\x1b[?25h", "\x1b[0m\x1b[?1049l\x1b[5 q\x1b[?25h",
    "\x1b[0m\x1b[?1049l\x1b[6 q\x1b[?25h",
};
constexpr std::string_view kQueryKeyboard = "\x1b[?u\x1bP$q q\x1b\\\x1b[c";
constexpr std::string_view kPushKitty = "\x1b[>1u";
constexpr std::string_view kPopKitty = "\x1b[<u";
constexpr std::string_view kClear = "\x1b[0m\x1b[H\x1b[2J";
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

// What the signal handlers share with the console, one record for the process.
struct SignalShared {
  int tty_fd = -1;       // the terminal whose settings are changed, or -1
  int screen_fd = -1;    // standard output when it is the terminal, or -1
  int wake_fd = -1;      // the write end of the self-pipe
  termios found{};       // the terminal's settings at start
  termios raw{};         // its settings while torgen runs
  std::atomic<bool> termios_taken{false};  // `raw` is in effect
  std::atomic<bool> screen_taken{false};   // alternate screen entered, cursor hidden
  std::atomic<bool> kitty_pushed{false};   // keyboard protocol flags pushed
  std::atomic<bool> in_frame{false};       // write_frame is writing: a string may be open
  std::atomic<bool> frame_cut{false};      // a handler ended the frame being written
  bool kitty_wanted = false;               // the terminal has the keyboard protocol
  std::atomic<int> found_shape{0};         // the cursor shape to give back (DECSCUSR Ps)
  std::atomic<PixelProtocol> pixels{PixelProtocol::kNone};  // whose images to take off
  std::atomic<bool> latin1{false};         // the terminal is Latin-1: ASCII goes back into G0
  std::atomic<KeyWatcher*> watcher{nullptr};
  std::atomic<bool> interrupted{false};    // SIGINT since read_input_byte last looked
  std::atomic<bool> resized{false};        // SIGWINCH
  std::atomic<bool> continued{false};      // SIGCONT
  std::atomic<bool> woken{false};          // a byte may wait in the self-pipe
  std::array<struct sigaction, NSIG> found_action{};
  std::array<bool, NSIG> installed{};
};

SignalShared g_shared;
// The console whose terminal an exit() or an escaping exception gives back.
std::atomic<TerminalConsole*> g_active{nullptr};
std::terminate_handler g_previous_terminate = nullptr;
// The alternate signal stack, so that a stack overflow still gives the terminal back.
alignas(16) char g_signal_stack[64 * 1024];

// Writes all of `bytes` to `fd`, across partial writes, EINTR and a non-blocking
// descriptor. Async-signal-safe. False when the descriptor fails.
bool write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd pf{fd, POLLOUT, 0};
      ::poll(&pf, 1, -1);
    } else {
      return false;
    }
  }
  return true;
}

// Writes a frame (or any bytes holding string commands) to standard output as
// write_all does, so that a signal handler giving the terminal back can end a
// string command the write is in the middle of: it writes ST first, and the rest of
// the frame, which would start inside a command, is not written after it.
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

// Wakes the console's poll. Async-signal-safe.
void wake() {
  g_shared.woken = true;  // before the byte, so that a drain that clears it finds the byte
  if (g_shared.wake_fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_shared.wake_fd, &byte, 1);
  }
}

// Gives the terminal back as found: settings, keyboard protocol, main screen, cursor.
// Keys typed for torgen and not read are dropped, so they do not reach the shell
// (in the keyboard protocol's encoding, too); with `keep_typeahead` (the hand-off)
// nothing is dropped: what was typed after the key that started the next program is
// that program's input. Async-signal-safe; does only what is still to be undone.
void give_back_terminal(bool keep_typeahead = false) {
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
  die_by(signo);
}

// SIGSEGV, SIGBUS, SIGFPE, SIGILL: give the terminal back; a real fault happens
// again on return, now under the found disposition.
void on_fault(int signo, siginfo_t* info, void*) {
  give_back_terminal();
  if (info == nullptr || info->si_code <= 0) die_by(signo);  // sent, not a fault
  ::sigaction(signo, &g_shared.found_action[static_cast<std::size_t>(signo)], nullptr);
}

// An exception escaped: the terminal goes back before the message and the abort.
void on_terminate() {
  if (TerminalConsole* console = g_active.load()) console->release();
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

// exit() without the console's destructor: the terminal still goes back.
void on_exit() {
  if (TerminalConsole* console = g_active.load()) console->release();
}

// The notice for a terminal of `rows` x `columns`, smaller than `program` needs: the
// screen cleared, then the text wrapped at word boundaries to the width (a word
// longer than a row is cut), one row after the other from the top, as many rows as
// the terminal has.
std::string size_notice(int rows, int columns, std::string_view program) {
  const std::string text = std::string(program) + " needs a terminal of at least 80 x 25; this one is " + std::to_string(columns) +
                           " x " + std::to_string(rows) + ". Make the window at least 80 x 25 (xterm: resize -s 25 80).";
  const auto width = static_cast<std::size_t>(std::max(columns, 1));
  std::vector<std::string> lines(1);
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    std::string_view word(text.data() + at, end - at);
    at = end + 1;
    while (!word.empty()) {
      std::string& line = lines.back();
      if (line.size() + (line.empty() ? 0 : 1) + word.size() <= width) {
        if (!line.empty()) line += ' ';
        line += word;
        break;
      }
      if (line.empty()) {  // longer than a row: cut
        line = word.substr(0, width);
        word.remove_prefix(width);
      }
      lines.emplace_back();
    }
  }
  std::string out(kClear);
  for (std::size_t i = 0; i < lines.size() && i < static_cast<std::size_t>(std::max(rows, 1)); ++i) {
    out += "\x1b[" + std::to_string(i + 1) + ";1H" + lines[i];
  }
  return out;
}

// Forgets what an earlier console of this process left in the shared record.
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
  g_shared.installed.fill(false);
}

// The settings torgen runs the terminal with: no line editing, no echo, no flow
// control, no input translation; the interrupt key stays and raises SIGINT.
termios raw_settings(const termios& found) {
  termios t = found;
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK | BRKINT);
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  t.c_lflag |= ISIG;
  t.c_cflag |= CS8;
  const cc_t intr = t.c_cc[VINTR] == _POSIX_VDISABLE ? cc_t{3} : t.c_cc[VINTR];
  for (const int index : {VQUIT, VSUSP, VLNEXT, VDISCARD, VSTART, VSTOP, VREPRINT, VWERASE, VKILL, VERASE,
                          VEOF, VEOL, VEOL2
#ifdef VDSUSP
                          , VDSUSP
#endif
#ifdef VSTATUS
                          , VSTATUS
#endif
#ifdef VSWTC
                          , VSWTC
#endif
       }) {
    t.c_cc[index] = _POSIX_VDISABLE;
  }
  t.c_cc[VINTR] = intr;
  // Last: on some systems VMIN and VTIME share their slots with VEOF and VEOL.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return t;
}

}  // namespace

// The console's state: what was detected at start, the decoder and the queue of
// keys, the renderer and the size notice, the printer.
struct TerminalConsole::Impl {
  Impl(const ScreenState& s, KeyWatcher& w, ConsoleSetup setup)
      : screen(s), watcher(w), program(setup.program), plain_output(setup.plain_output) {}

  const ScreenState& screen;
  KeyWatcher& watcher;
  std::string program;        // named by the size notice
  bool plain_output = false;  // standard output is plain bytes even on a terminal
  bool in_console = false;
  bool out_console = false;
  bool input_is_file = false;  // standard input is a regular file: a read never waits
  std::size_t bytes_waiting = 0;  // bytes of redirected input that wait, as last polled
  std::string plain_out;       // redirected output not yet written (see write_plain)
  bool released = false;
  bool input_gone = false;  // the input terminal hung up; it is not polled any more
  int wake_read = -1;
  int wake_write = -1;
  sigset_t found_mask{};
  stack_t found_stack{};
  bool stack_installed = false;

  Renderer renderer;
  KeyDecoder decoder;
  std::vector<HostKey> decoded;  // the decoder's keys, taken in turn with its own vector
  std::deque<KeyEvent> keys;
  Clock::time_point last_feed{};
  Clock::time_point replies_due{};  // until when the decoder awaits replies
  // Bytes the input terminal has that are known to be there (FIONREAD after a poll
  // found it readable): they are read without a poll before each.
  std::size_t tty_waiting = 0;
  bool sizes_asked = false;  // a resize asked for the cell size; decide at the reply
  // The last sleep_for_input slept: the byte that woke it is read without asking how
  // many wait (a typed key comes alone). When the poll answered at once, bytes were
  // waiting already (a paste, the rest of a sequence) and their number is asked.
  bool slept = false;
  bool kitty_reply = false;  // the keyboard protocol query was answered
  bool attributes_reply = false;
  Probe probe;  // the replies that tell about graphics

  WindowSize window;  // the terminal's size as TIOCGWINSZ last gave it; 0 when unknown
  bool notice_shown = false;
  bool clear_next = false;

  int printer_fd = -1;

  // Bytes that were waiting in the terminal when torgen took it, typed while it was
  // still in its normal mode; `early_enter`: that mode turned Enter into a line feed;
  // `early_lines`: it edited lines, and left a zero byte where an end-of-file key was.
  std::size_t early_bytes = 0;
  bool early_enter = false;
  bool early_lines = false;

  void take_over();
  void install_signals();
  void query_terminal();
  void release(bool keep_typeahead = false);

  void check_size();
  bool too_small() const {
    return window.rows > 0 && window.columns > 0 && (window.rows < kMinRows || window.columns < kMinColumns);
  }
  void present();
  void pump(Wait wait);
  void take_in(bool input_ready = false, bool even_with_keys = false);
  bool read_available(bool ready = false);
  int collect();
  void note_reply(const TerminalReply& reply);
  void use_pixel_support(const PixelSupport& support);
  void reprobe_cell();
  void await_replies();
  int wait_timeout() const;
  void use_character_set();
  std::string take_early_bytes();
  void decode_early_bytes(std::string_view bytes);
  void resolve_timeout();
  void handle_signals();
  void flush_plain();
  void drain_wake();
  bool sleep_for_input(int timeout_ms);
  int read_input_byte();
  void printer_put(std::uint8_t code);
};

// Installs `handler` for `signo` and remembers what was found. Signals found
// ignored stay ignored, except SIGINT, which is the break key.
static void install(int signo, void (*handler)(int), void (*fault)(int, siginfo_t*, void*), sigset_t* handled) {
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

// Installs the console's signal handlers: SIGINT always; with a terminal also stop,
// continue, the ending signals and the faults; SIGWINCH when the picture goes to one.
// SIGXFSZ is ignored in every mode, so that a write past the file size limit fails
// with EFBIG (the set file's "Disk full") instead of ending the run.
void TerminalConsole::Impl::install_signals() {
  sigset_t handled;
  sigemptyset(&handled);
  install(SIGINT, on_interrupt, nullptr, &handled);
  install(SIGXFSZ, SIG_IGN, nullptr, &handled);
  if (g_shared.tty_fd >= 0) {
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
      if (::sigaltstack(&ours, &found_stack) == 0) stack_installed = true;
    }
  }
  if (out_console) install(SIGWINCH, on_resize, nullptr, &handled);
  // The console's own signals must get through.
  sigset_t needed;
  sigemptyset(&needed);
  for (const int signo : {SIGINT, SIGTSTP, SIGCONT, SIGWINCH}) {
    if (sigismember(&handled, signo) == 1) sigaddset(&needed, signo);
  }
  ::sigprocmask(SIG_UNBLOCK, &needed, nullptr);
}

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that is closed, so
// that no descriptor made later takes its place: a closed input is an input that has
// ended, a closed output drops what is written to it.
static void open_closed_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

// Detects the console, saves what it changes and takes the terminal over.
void TerminalConsole::Impl::take_over() {
  open_closed_standard_streams();
  in_console = ::isatty(0) == 1;
  out_console = ::isatty(1) == 1 && !plain_output;
  struct stat in_stat {};
  input_is_file = !in_console && ::fstat(0, &in_stat) == 0 && S_ISREG(in_stat.st_mode);
  ::sigprocmask(SIG_BLOCK, nullptr, &found_mask);

  int fds[2];
  if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    wake_read = fds[0];
    wake_write = fds[1];
  }

  reset_shared();
  g_shared.wake_fd = wake_write;
  g_shared.watcher = &watcher;
  const int tty = in_console ? 0 : out_console ? 1 : -1;
  if (tty >= 0 && ::tcgetattr(tty, &g_shared.found) == 0) {
    g_shared.tty_fd = tty;
    g_shared.raw = raw_settings(g_shared.found);
  }
  g_shared.screen_fd = out_console ? 1 : -1;

  install_signals();

  // Keys typed before the start are kept: they are torgen's. Those typed while the
  // terminal was still in its normal mode got its input translation: there Enter
  // arrived as a line feed, which counts as Enter.
  if (g_shared.tty_fd >= 0) {
    g_shared.termios_taken = true;
    ::tcsetattr(g_shared.tty_fd, TCSANOW, &g_shared.raw);
    int waiting = 0;
    if (in_console && ::ioctl(0, FIONREAD, &waiting) == 0 && waiting > 0) {
      early_bytes = static_cast<std::size_t>(waiting);
      early_enter = (g_shared.found.c_iflag & ICRNL) != 0 && (g_shared.found.c_iflag & (IGNCR | INLCR)) == 0;
      early_lines = (g_shared.found.c_lflag & ICANON) != 0;
    }
  }
  if (out_console) {
    // The look the user asked for: TORGEN_COLORS=pc for the PC's, else the terminal's
    // own colours. The value is only compared, never shown.
    const Colours colours = colours_named(std::getenv("TORGEN_COLORS"));
    renderer.set_colours(colours);
    probe.use_colours(colours);
    g_shared.screen_taken = true;
    write_all(1, kEnterScreen);
    check_size();
    if (in_console) query_terminal();
  }
}

// Reads the bytes typed before the start (all of them are there already), with the
// normal mode's Enter and end-of-file mark undone, so that they are decoded in the
// character set the terminal turns out to have.
std::string TerminalConsole::Impl::take_early_bytes() {
  std::string bytes;
  char buffer[256];
  while (early_bytes > 0) {
    const ssize_t n = ::read(0, buffer, std::min(early_bytes, sizeof buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a hang-up: the next read finds it
    for (ssize_t i = 0; i < n; ++i) {
      char byte = buffer[i];
      if (early_enter && byte == '\n') byte = '\r';  // Enter, typed before torgen took the terminal
      if (early_lines && byte == '\0') continue;      // the mark of an end-of-file key, not a key
      bytes += byte;
    }
    early_bytes -= static_cast<std::size_t>(n);
  }
  early_bytes = 0;
  return bytes;
}

// Decodes the keys typed before the start as a whole (a partial sequence at their end
// is what it is alone) and puts them first, before any key typed while the terminal
// answered.
void TerminalConsole::Impl::decode_early_bytes(std::string_view bytes) {
  if (bytes.empty()) return;
  KeyDecoder early;
  early.set_latin1(decoder.latin1());
  early.feed(bytes);
  early.elapse(KeyDecoder::kEscTimeout);
  std::deque<KeyEvent> typed;
  for (const HostKey& key : early.take()) {
    if (watcher.observe(key.watch)) typed.push_back(key.event);
  }
  keys.insert(keys.begin(), typed.begin(), typed.end());
}

// Asks the terminal whether it has the kitty keyboard protocol, which cursor shape
// it shows and how it can show pixels; the device attributes reply that every
// terminal sends ends the wait. Keys typed meanwhile are kept; those typed before
// the start are decoded once the character set is known.
void TerminalConsole::Impl::query_terminal() {
  const std::string early = take_early_bytes();
  decoder.expect_cursor_report(true);
  if (!write_frame(std::string(kProbeQueries) + std::string(kEncodingQuery) + std::string(kQueryKeyboard))) {
    decoder.expect_cursor_report(false);
    decode_early_bytes(early);
    return;
  }
  await_replies();
  const auto deadline = Clock::now() + kQueryWait;
  while (!attributes_reply && !input_gone) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd pf{0, POLLIN, 0};
    const int ready = tty_waiting > 0 ? 1 : ::poll(&pf, 1, static_cast<int>(left.count()) + 1);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) read_available(true);
  }
  if (kitty_reply) {
    g_shared.kitty_wanted = true;
    g_shared.kitty_pushed = true;
    write_all(1, kPushKitty);
    decoder.set_kitty_protocol(true);
  }
  const PixelSupport support = probe.decide(window);
  g_shared.pixels = support.protocol;
  renderer.set_pixel_support(support);
  decode_early_bytes(early);
}

// Gives back the terminal, the signal dispositions, the alternate signal stack and
// the signal mask as found; once.
void TerminalConsole::Impl::release(bool keep_typeahead) {
  if (released) return;
  flush_plain();
  released = true;
  sigset_t all;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, nullptr);
  give_back_terminal(keep_typeahead);
  g_shared.watcher = nullptr;
  for (std::size_t signo = 1; signo < g_shared.installed.size(); ++signo) {
    if (!g_shared.installed[signo]) continue;
    ::sigaction(static_cast<int>(signo), &g_shared.found_action[signo], nullptr);
    g_shared.installed[signo] = false;
  }
  if (stack_installed) {
    ::sigaltstack(&found_stack, nullptr);
    stack_installed = false;
  }
  ::sigprocmask(SIG_SETMASK, &found_mask, nullptr);
}

// Reads the terminal size from standard output and tells the renderer its rows.
void TerminalConsole::Impl::check_size() {
  winsize ws{};
  window = ::ioctl(1, TIOCGWINSZ, &ws) == 0 ? WindowSize{ws.ws_row, ws.ws_col, ws.ws_xpixel, ws.ws_ypixel}
                                            : WindowSize{};
  renderer.set_terminal_rows(window.rows);
}

// Sends the difference to the terminal in one write; a terminal too small gets the
// size notice once, and a full redraw when it has grown.
void TerminalConsole::Impl::present() {
  if (!out_console || released) return;
  if (too_small()) {
    if (!notice_shown) {
      std::string notice = renderer.remove_images();
      notice += size_notice(window.rows, window.columns, program);
      write_frame(notice);
      notice_shown = true;
      clear_next = true;
      renderer.invalidate();
    }
    return;
  }
  std::string bytes;
  if (clear_next) {
    bytes = kClear;
    clear_next = false;
    renderer.invalidate();
  }
  notice_shown = false;
  bytes += renderer.frame(screen);
  if (!bytes.empty()) write_frame(bytes);
}

// Hands every decoded key to the watcher and queues those that pass; acts on the
// terminal's replies. Returns how many keys came.
int TerminalConsole::Impl::collect() {
  int keys_decoded = 0;
  if (decoder.has_keys()) {
    decoder.take(decoded);
    for (const HostKey& key : decoded) {
      ++keys_decoded;
      if (watcher.observe(key.watch)) keys.push_back(key.event);
    }
  }
  if (decoder.has_replies()) {
    for (const TerminalReply& reply : decoder.take_replies()) note_reply(reply);
  }
  return keys_decoded;
}

// The terminal's replies to the queries of a round trip: the start-up probe's, and
// the cell size asked again after a resize. The cursor shape reply describes the
// terminal before the first frame, whenever it arrives.
void TerminalConsole::Impl::note_reply(const TerminalReply& reply) {
  switch (reply.kind) {
    case TerminalReply::Kind::kKittyFlags:
      kitty_reply = true;
      break;
    case TerminalReply::Kind::kCursorShape:
      if (reply.value >= 0 && static_cast<std::size_t>(reply.value) < kLeaveScreen.size()) {
        g_shared.found_shape = reply.value;
      }
      break;
    case TerminalReply::Kind::kCursorPosition:
      probe.note(reply);
      use_character_set();
      break;
    case TerminalReply::Kind::kDeviceAttributes:
      attributes_reply = true;
      probe.note(reply);
      if (std::exchange(sizes_asked, false)) use_pixel_support(probe.decide(window));
      break;
    default:
      probe.note(reply);
      break;
  }
}

// Shows the graphics mode with `support` from the next frame on, complete, after the
// old images are taken off.
void TerminalConsole::Impl::use_pixel_support(const PixelSupport& support) {
  if (support == renderer.pixel_support()) return;
  const std::string removal = renderer.remove_images();
  if (!removal.empty() && out_console && !released) write_all(1, removal);
  renderer.set_pixel_support(support);
  g_shared.pixels = support.protocol;
  renderer.invalidate();
  clear_next = true;
}

// After a resize, the cell size again: from the window's pixel size where the
// terminal tells it, else asked (the reply decides, whenever it comes).
void TerminalConsole::Impl::reprobe_cell() {
  if (!in_console || !probe.pixel_capable()) return;
  probe.forget_sizes();
  if (window.x_pixels > 0 && window.y_pixels > 0) {
    use_pixel_support(probe.decide(window));
    return;
  }
  if (write_all(1, kCellQuery)) {
    sizes_asked = true;
    await_replies();
  }
}

// Queries have gone out: their replies are put together whole for a while.
void TerminalConsole::Impl::await_replies() {
  decoder.await_replies();
  replies_due = Clock::now() + kReplyPatience;
}

// Reads typed text and writes the picture in the character set the probe found.
// The report normally comes within the start-up round trip; one that comes late
// still switches, and the next frame redraws everything.
void TerminalConsole::Impl::use_character_set() {
  const bool latin1 = probe.latin1();
  decoder.set_latin1(latin1);
  g_shared.latin1 = latin1;
  if (renderer.latin1() != latin1) renderer.set_latin1(latin1);
}

// Reads what the input terminal is known to have, byte by byte and no further than
// the end of the next key: what is typed after it stays in the terminal, so that
// nothing torgen has read is lost at the hand-off and a special key takes effect in
// its place among the keys. True when bytes came. `ready`: a poll has just found the
// terminal readable (or hung up); how many bytes wait is asked once (unless the poll
// slept until the byte came), and those bytes are read without a poll before each.
bool TerminalConsole::Impl::read_available(bool ready) {
  if (!in_console || input_gone) return false;
  if (ready && tty_waiting == 0) {
    int waiting = 0;
    tty_waiting = !std::exchange(slept, false) && ::ioctl(0, FIONREAD, &waiting) == 0 && waiting > 1
                      ? static_cast<std::size_t>(waiting)
                      : 1;
  }
  bool got = false;
  while (tty_waiting > 0) {
    char byte = 0;
    const ssize_t n = ::read(0, &byte, 1);
    if (n > 0) {
      --tty_waiting;
      if (early_bytes > 0) {
        --early_bytes;
        if (early_enter && byte == '\n') byte = '\r';  // Enter, typed before torgen took the terminal
        if (early_lines && byte == '\0') continue;      // the mark of an end-of-file key, not a key
      }
      decoder.feed(std::string_view(&byte, 1));
      last_feed = Clock::now();
      got = true;
      if (collect() > 0) break;
      continue;
    }
    tty_waiting = 0;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
    // End of input or an error on the terminal: it has hung up.
    input_gone = true;
    ::raise(SIGHUP);
    break;
  }
  return got;
}

// Resolves a held-back partial sequence once the ESC timeout has passed.
void TerminalConsole::Impl::resolve_timeout() {
  if (!decoder.holding()) return;
  const auto now = Clock::now();
  if (decoder.awaiting_replies()) {
    if (now < replies_due) return;
    decoder.stop_awaiting();  // the terminal never finished its replies
  }
  const auto elapsed = std::chrono::duration_cast<milliseconds>(now - last_feed);
  if (elapsed < KeyDecoder::kEscTimeout) return;
  decoder.elapse(elapsed);
  collect();
  if (decoder.holding()) last_feed = now;  // wait a full timeout again, never spin
}

// Writes the redirected output collected so far.
void TerminalConsole::Impl::flush_plain() {
  if (plain_out.empty()) return;
  write_all(1, plain_out);
  plain_out.clear();
}

// Empties the self-pipe.
void TerminalConsole::Impl::drain_wake() {
  if (wake_read < 0 || !g_shared.woken.exchange(false)) return;
  char buffer[64];
  while (::read(wake_read, buffer, sizeof buffer) > 0) {
  }
}

// Acts on resizes and continues: size check, full redraw.
void TerminalConsole::Impl::handle_signals() {
  drain_wake();
  const bool continued = g_shared.continued.exchange(false);
  const bool resized = g_shared.resized.exchange(false);
  if (released || (!continued && !resized)) return;
  if (continued) early_bytes = 0;  // the stop dropped what was typed ahead
  if (continued && g_shared.termios_taken) ::tcsetattr(g_shared.tty_fd, TCSANOW, &g_shared.raw);
  if (!out_console) return;
  check_size();
  if (resized) reprobe_cell();
  renderer.invalidate();
  clear_next = true;
  notice_shown = false;
  present();
}

// Takes in what has arrived, never waiting; `input_ready` as for read_available.
// The terminal is read only when no key is queued (so torgen holds at most the next
// key), or `even_with_keys` during a pause, which swallows every new key.
void TerminalConsole::Impl::take_in(bool input_ready, bool even_with_keys) {
  handle_signals();
  if (keys.empty() || even_with_keys) read_available(input_ready);
  resolve_timeout();
}

// Sleeps until input, a signal or `timeout_ms` (-1: no timeout); true when the
// input terminal is readable or has hung up.
bool TerminalConsole::Impl::sleep_for_input(int timeout_ms) {
  pollfd fds[2] = {{wake_read, POLLIN, 0}, {in_console && !input_gone ? 0 : -1, POLLIN, 0}};
  const auto before = Clock::now();
  const bool ready = ::poll(fds, 2, timeout_ms) > 0 && fds[1].revents != 0;
  slept = Clock::now() - before >= kSleptAtLeast;
  return ready;
}

// How long a wait may sleep: without end, unless something is incomplete: a
// partial sequence resolves after the ESC timeout, and bytes held for a reply's rest
// once the terminal's time to reply is over.
int TerminalConsole::Impl::wait_timeout() const {
  if (!decoder.holding()) return -1;
  const auto now = Clock::now();
  const auto until = decoder.awaiting_replies() ? replies_due : last_feed + KeyDecoder::kEscTimeout;
  const auto left = std::chrono::duration_cast<milliseconds>(until - now) + milliseconds(1);
  return static_cast<int>(std::max<milliseconds::rep>(left.count(), 1));
}

// Takes in what is known to have arrived; for a brief wait with nothing queued,
// presents and sleeps until input or a signal, or until an incomplete sequence's
// time is up. The input is never polled without waiting: after a key, the next
// system call is the sleeping poll, which answers at once when more bytes are there.
void TerminalConsole::Impl::pump(Wait wait) {
  const bool pausing = wait == Wait::kForInput;
  take_in(false, pausing);
  if (wait == Wait::kNo || (wait == Wait::kBriefly && !keys.empty())) return;
  present();
  flush_plain();
  take_in(sleep_for_input(wait_timeout()), pausing);
}

// One byte of standard input, read by itself so that the rest stays in the stream;
// waits on the input and the self-pipe.
// A regular file never makes the read wait, so it is read without a poll; a pipe or
// a device is polled (once for all the bytes it then has waiting), and only when its
// byte is not there yet is the screen brought up to date and the output written
// before the wait.
int TerminalConsole::Impl::read_input_byte() {
  for (;;) {
    if (g_shared.interrupted.exchange(false)) return kInterrupted;
    handle_signals();
    if (!input_is_file && bytes_waiting > 0) {
      --bytes_waiting;  // known to be there: no poll
    } else if (!input_is_file) {
      pollfd fds[2] = {{0, POLLIN, 0}, {wake_read, POLLIN, 0}};
      int ready = ::poll(fds, 2, 0);
      if (ready == 0) {
        present();
        flush_plain();
        ready = ::poll(fds, 2, -1);
      }
      if (ready < 0) {
        if (errno == EINTR) continue;
        return kEndOfInput;
      }
      // A signal: look at the flags again. Its handler has run before poll returned,
      // so a break always wins over a byte that arrived with it.
      if ((fds[1].revents & POLLIN) != 0 || g_shared.interrupted.load()) continue;
      if (fds[0].revents == 0) continue;
      // How many bytes wait: the reads of all but this one need no poll before them.
      int waiting = 0;
      if ((fds[0].revents & POLLIN) != 0 && ::ioctl(0, FIONREAD, &waiting) == 0 && waiting > 1) {
        bytes_waiting = static_cast<std::size_t>(waiting - 1);
      }
    }
    unsigned char c = 0;
    const ssize_t n = ::read(0, &c, 1);
    if (n == 1) return c;
    bytes_waiting = 0;
    if (n == 0) return kEndOfInput;
    if (errno == EINTR || errno == EAGAIN) continue;
    return kEndOfInput;  // a failing input ends like an exhausted one
  }
}

// The printer: the first of the USB and parallel printer devices that opens for
// writing, opened on first use and kept open. No printer: 68 Device unavailable. A
// failing write: busy or not ready 24 Device timeout, out of paper (the printer
// drivers' ENOSPC) 27 Out of paper, anything else 57 Device I/O error.
void TerminalConsole::Impl::printer_put(std::uint8_t code) {
  if (printer_fd < 0) {
    for (const char* path : {"/dev/usb/lp0", "/dev/lp0"}) {
      printer_fd = ::open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (printer_fd >= 0) break;
    }
    if (printer_fd < 0) raise_error(err::kDeviceUnavailable);
  }
  for (;;) {
    const ssize_t n = ::write(printer_fd, &code, 1);
    if (n == 1) return;
    if (n < 0 && errno == EINTR) {
      if (watcher.break_request.load()) return;  // the run is ending anyway
      continue;
    }
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EBUSY) raise_error(err::kDeviceTimeout);
    if (errno == ENOSPC) raise_error(err::kOutOfPaper);
    raise_error(err::kDeviceIoError);
  }
}

// Registers the exit and terminate hooks once per process, then takes over.
TerminalConsole::TerminalConsole(const ScreenState& screen, KeyWatcher& watcher, ConsoleSetup setup)
    : impl_(std::make_unique<Impl>(screen, watcher, setup)) {
  static bool hooks_installed = false;
  if (!hooks_installed) {
    hooks_installed = true;
    g_previous_terminate = std::set_terminate(on_terminate);
    std::atexit(on_exit);
  }
  g_active = this;
  try {
    impl_->take_over();
  } catch (...) {
    impl_->release();  // a start-up that fails half-way gives back what it took
    g_active = nullptr;
    throw;
  }
}

// Gives everything back and closes the console's descriptors.
TerminalConsole::~TerminalConsole() {
  impl_->release();
  TerminalConsole* self = this;
  g_active.compare_exchange_strong(self, nullptr);
  g_shared.wake_fd = -1;
  if (impl_->wake_read >= 0) ::close(impl_->wake_read);
  if (impl_->wake_write >= 0) ::close(impl_->wake_write);
  if (impl_->printer_fd >= 0) ::close(impl_->printer_fd);
}

// The Console operations, as console/console.h describes them.
bool TerminalConsole::input_is_console() const { return impl_->in_console; }
bool TerminalConsole::output_is_console() const { return impl_->out_console; }
void TerminalConsole::present() { impl_->present(); }

// On a terminal the bell goes out at once, after the picture; redirected output
// takes it in order with the rest of its collected bytes.
void TerminalConsole::bell() {
  if (!impl_->out_console && !impl_->released) {
    write_plain("\a");
    return;
  }
  impl_->present();
  write_all(1, "\a");
}

// Redirected output collects until the console is about to wait, rings the bell or
// is released (or 4 KiB have collected), then goes out in one write; on a terminal,
// and after release, the bytes go out at once.
void TerminalConsole::write_plain(std::string_view bytes) {
  if (impl_->out_console || impl_->released) {
    write_all(1, bytes);
    return;
  }
  impl_->plain_out += bytes;
  if (impl_->plain_out.size() >= 4096) impl_->flush_plain();
}
void TerminalConsole::write_error(std::string_view bytes) { write_all(2, bytes); }
void TerminalConsole::printer_put(std::uint8_t code) { impl_->printer_put(code); }
void TerminalConsole::pump(Wait wait) { impl_->pump(wait); }

bool TerminalConsole::key_waiting() {
  impl_->pump(Wait::kNo);
  return !impl_->keys.empty();
}

std::optional<KeyEvent> TerminalConsole::take_key(Wait wait) {
  impl_->pump(wait);
  if (impl_->keys.empty()) return std::nullopt;
  const KeyEvent key = impl_->keys.front();
  impl_->keys.pop_front();
  return key;
}

void TerminalConsole::discard_typeahead() {
  Impl& impl = *impl_;
  impl.keys.clear();
  const KeyDecoder settings = impl.decoder;
  const bool awaiting = settings.awaiting_replies();
  impl.decoder = KeyDecoder{};
  impl.decoder.set_kitty_protocol(settings.kitty_protocol());
  impl.decoder.set_latin1(settings.latin1());
  impl.decoder.expect_cursor_report(settings.cursor_report_expected());
  if (awaiting) impl.decoder.await_replies();
  impl.early_bytes = 0;
  impl.tty_waiting = 0;
  if (impl.in_console) ::tcflush(0, TCIFLUSH);
}

int TerminalConsole::read_input_byte() { return impl_->read_input_byte(); }
void TerminalConsole::release() { impl_->release(); }
void TerminalConsole::release_active() {
  if (TerminalConsole* console = g_active.load()) console->release();
}
void TerminalConsole::release_for_handoff() { impl_->release(/*keep_typeahead=*/true); }

}  // namespace torgen
