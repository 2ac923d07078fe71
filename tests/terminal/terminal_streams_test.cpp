// TerminalConsole in a child process with its standard streams chosen by the test:
// pipes (redirected input and output, the printer) and a pty (release gives back
// terminal settings, signal dispositions and the signal mask as found).
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "terminal/terminal_console.h"
#include "screen/hook.h"
#include "screen/screen_state.h"
#include "errors/error.h"

namespace torgen::test {
namespace {

// Reads `fd` to its end.
std::string read_all(int fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return out;
    }
  }
}

// Writes `text` to `fd` from the child.
void report(int fd, const std::string& text) { [[maybe_unused]] auto n = ::write(fd, text.data(), text.size()); }

// A child with the given standard input and output (-1: /dev/null) that runs
// `body` with a console and the write end of a report pipe.
struct Child {
  pid_t pid = -1;
  int report_fd = -1;  // the parent's read end

  Child(int in, int out, const std::function<void(TerminalConsole&, KeyWatcher&, int)>& body,
        const std::function<void()>& before = {}) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(in >= 0 ? in : null, 0);
      ::dup2(out >= 0 ? out : null, 1);
      if (before) before();
      static ScreenState screen;
      static KeyWatcher watcher;
      {
        TerminalConsole console(screen, watcher);
        body(console, watcher, fds[1]);
      }
      ::_exit(0);
    }
    ::close(fds[1]);
    report_fd = fds[0];
  }
  // Everything the child reported, and its exit status.
  std::string finish(int* status = nullptr) {
    std::string text = read_all(report_fd);
    ::close(report_fd);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    if (status != nullptr) *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return text;
  }
};

// Reads `count` bytes with read_input_byte and reports them, comma-separated.
std::function<void(TerminalConsole&, KeyWatcher&, int)> read_bytes(int count) {
  return [count](TerminalConsole& console, KeyWatcher&, int out) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::to_string(console.read_input_byte()) + ",";
    report(out, text);
  };
}

TEST(TerminalStreams, RedirectedReadTakesOnlyTheBytesAskedFor) {
  int in[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::write(in[1], "abcdef", 6), 6);
  Child child(in[0], -1, read_bytes(3));
  EXPECT_EQ(child.finish(), "97,98,99,");
  ::close(in[1]);
  EXPECT_EQ(read_all(in[0]), "def") << "the rest stays in standard input for the next program";
  ::close(in[0]);
}

TEST(TerminalStreams, RedirectedReadEndsAtTheEndOfTheInput) {
  int in[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::write(in[1], "a", 1), 1);
  ::close(in[1]);
  Child child(in[0], -1, read_bytes(3));
  ::close(in[0]);
  EXPECT_EQ(child.finish(), "97," + std::to_string(Console::kEndOfInput) + "," +
                                std::to_string(Console::kEndOfInput) + ",");
}

TEST(TerminalStreams, ABreakCutsARedirectedReadShort) {
  int in[2];
  ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  Child child(in[0], -1, [](TerminalConsole& console, KeyWatcher& watcher, int out) {
    report(out, "waiting\n");
    const int first = console.read_input_byte();
    const bool requested = watcher.break_request.load();
    const int second = console.read_input_byte();
    report(out, std::to_string(first) + " " + (requested ? "break" : "none") + " " + std::to_string(second));
  });
  char buffer[8];
  ASSERT_EQ(::read(child.report_fd, buffer, sizeof buffer), 8);
  ::kill(child.pid, SIGINT);
  ASSERT_EQ(::write(in[1], "n", 1), 1);
  ::close(in[1]);
  EXPECT_EQ(child.finish(), std::to_string(Console::kInterrupted) + " break 110");
  ::close(in[0]);
}

TEST(TerminalStreams, RedirectedOutputGetsPlainBytesAndTheBell) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  Child child(-1, out[1], [](TerminalConsole& console, KeyWatcher&, int rep) {
    console.write_plain("plain\r\n");
    console.bell();
    console.present();
    console.release();
    console.write_plain("after");
    report(rep, std::string(console.input_is_console() ? "in " : "") + (console.output_is_console() ? "out" : ""));
  });
  ::close(out[1]);
  EXPECT_EQ(child.finish(), "");
  EXPECT_EQ(read_all(out[0]), "plain\r\n\aafter");
  ::close(out[0]);
}

TEST(TerminalStreams, NoPrinterIsDeviceUnavailable) {
  if (::access("/dev/usb/lp0", F_OK) == 0 || ::access("/dev/lp0", F_OK) == 0) GTEST_SKIP() << "a printer is there";
  Child child(-1, -1, [](TerminalConsole& console, KeyWatcher&, int out) {
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        console.printer_put('A');
        report(out, "printed ");
      } catch (const RuntimeError& error) {
        report(out, std::to_string(error.number) + " ");
      }
    }
  });
  EXPECT_EQ(child.finish(), "68 68 ");
}

// Everything release must give back, as text: the terminal's settings, every
// signal's disposition and the signal mask.
std::string process_snapshot(int tty) {
  std::string out;
  termios t{};
  if (::tcgetattr(tty, &t) == 0) {
    out += "termios " + std::to_string(t.c_iflag) + " " + std::to_string(t.c_oflag) + " " +
           std::to_string(t.c_cflag) + " " + std::to_string(t.c_lflag);
    for (cc_t c : t.c_cc) {
      out += " ";
      out += std::to_string(c);
    }
    out += "\n";
  }
  for (int signo = 1; signo < NSIG; ++signo) {
    struct sigaction action {};
    if (::sigaction(signo, nullptr, &action) != 0) continue;
    const void* handler = (action.sa_flags & SA_SIGINFO) != 0 ? reinterpret_cast<void*>(action.sa_sigaction)
                                                               : reinterpret_cast<void*>(action.sa_handler);
    // The C library adds its restorer flag to every disposition it sets.
    constexpr unsigned kRestorer = 0x04000000;
    char line[96];
    std::snprintf(line, sizeof line, "signal %d %p %x\n", signo, handler,
                  static_cast<unsigned>(action.sa_flags) & ~kRestorer);
    out += line;
  }
  sigset_t mask;
  ::sigprocmask(SIG_BLOCK, nullptr, &mask);
  out += "mask";
  for (int signo = 1; signo < NSIG; ++signo) {
    if (sigismember(&mask, signo) == 1) {
      out += " ";
      out += std::to_string(signo);
    }
  }
  return out + "\n";
}

void count_signal(int) {}

TEST(TerminalStreams, ReleaseGivesBackSettingsDispositionsAndMask) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // What a program may find at start: an ignored hang-up, a handler, blocked signals.
  const auto before = [] {
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGUSR1, count_signal);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    sigaddset(&blocked, SIGWINCH);
    ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
  };
  Child child(
      slave, slave,
      [](TerminalConsole& console, KeyWatcher&, int out) {
        // The snapshot before the console is the parent's: rebuild it from what
        // the console restores, compared in the parent.
        report(out, process_snapshot(0));
        console.release();
        console.release();
        report(out, "--\n" + process_snapshot(0));
      },
      before);
  ::close(slave);
  const std::string text = child.finish();
  const std::size_t split = text.find("--\n");
  ASSERT_NE(split, std::string::npos) << text;
  const std::string during = text.substr(0, split);
  const std::string after = text.substr(split + 3);

  // The same snapshot taken in a child that sets up the same and takes no console.
  int rep[2];
  ASSERT_EQ(::pipe(rep), 0);
  int pty2_master = -1;
  int pty2_slave = -1;
  ASSERT_EQ(::openpty(&pty2_master, &pty2_slave, nullptr, nullptr, nullptr), 0);
  const pid_t plain = ::fork();
  if (plain == 0) {
    ::dup2(pty2_slave, 0);
    before();
    report(rep[1], process_snapshot(0));
    ::_exit(0);
  }
  ::close(rep[1]);
  ::close(pty2_slave);
  const std::string found = read_all(rep[0]);
  ::waitpid(plain, nullptr, 0);
  ::close(rep[0]);
  ::close(pty2_master);

  EXPECT_NE(during, found) << "the console had taken the terminal and the signals over";
  EXPECT_EQ(after, found);

  std::string output;
  char buffer[4096];
  for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
  ::close(master);
  std::size_t leaves = 0;
  for (std::size_t at = output.find("\x1b[?1049l"); at != std::string::npos; at = output.find("\x1b[?1049l", at + 1)) {
    ++leaves;
  }
  EXPECT_EQ(leaves, 1u) << "release twice leaves the alternate screen once";
}

}  // namespace
}  // namespace torgen::test
