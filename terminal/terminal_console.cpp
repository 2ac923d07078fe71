// TerminalConsole: the Console on Linux. This file takes the terminal over (termios,
// the alternate screen) and gives it back, and sends the picture; the start-up query
// (startup_query.cpp), the input pump (input_pump.cpp), the plain streams
// (plain_streams.cpp), the signals (signals.h) and the printer (printer.h) are rooms
// of their own.
//
// Bytes sent to the terminal besides the renderer's frames (the queries' are in
// startup_query.cpp and input_pump.cpp):
//   CSI ?1049h   enter the alternate screen        CSI ?1049l   leave it
//   CSI ?25l     hide the cursor                   CSI ?25h     show it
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
// off).
#include "terminal/terminal_console.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "terminal/console_state.h"

namespace torgen {
namespace {

constexpr std::string_view kClear = "\x1b[0m\x1b[H\x1b[2J";

// The console whose terminal an exit() or an escaping exception gives back.
std::atomic<TerminalConsole*> g_active{nullptr};
std::terminate_handler g_previous_terminate = nullptr;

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

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that is closed, so
// that no descriptor made later takes its place: a closed input is an input that has
// ended, a closed output drops what is written to it.
void open_closed_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

}  // namespace

// Detects the console, saves what it changes and takes the terminal over.
void TerminalConsole::Impl::take_over() {
  open_closed_standard_streams();
  in_console = ::isatty(0) == 1;
  out_console = ::isatty(1) == 1 && !plain_output;
  struct stat in_stat {};
  input_is_file = !in_console && ::fstat(0, &in_stat) == 0 && S_ISREG(in_stat.st_mode);
  ::sigprocmask(SIG_BLOCK, nullptr, &signals.mask);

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

  install_signals(g_shared.tty_fd >= 0, out_console, signals);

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
  give_back_input();
  g_shared.watcher = nullptr;
  restore_signals(signals);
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
}

// The Console operations, as console/console.h describes them.
bool TerminalConsole::input_is_console() const { return impl_->in_console; }
bool TerminalConsole::output_is_console() const { return impl_->out_console; }
void TerminalConsole::present() { impl_->present(); }
void TerminalConsole::printer_put(std::uint8_t code) { impl_->printer.put(code, impl_->watcher.break_request); }
void TerminalConsole::release() { impl_->release(); }
void TerminalConsole::release_active() {
  if (TerminalConsole* console = g_active.load()) console->release();
}
void TerminalConsole::release_for_handoff() { impl_->release(/*keep_typeahead=*/true); }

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

}  // namespace torgen
