// idle_cpu: how much CPU a full-screen program uses while it waits for a key.
//
// Starts the program (console_demo from the test build unless a path and arguments
// are given) in a fresh 80 x 25 pty, answers the terminal queries it sends, lets it
// sit for ten seconds (or --seconds N) while reading whatever it writes, and reports
// the CPU time the kernel charged it (utime + stime from /proc/PID/stat). A program
// that sleeps in poll while it waits should be charged next to nothing.
//
//   idle_cpu [--seconds N] [PROGRAM [ARG...]]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// console_demo in the test build, beside bench/ in the same build directory.
std::string default_program() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string self(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
  std::string dir = self.substr(0, self.rfind('/'));
  return dir.substr(0, dir.rfind('/') + 1) + "tests/console_demo";
}

// utime + stime of `pid` in clock ticks, or -1.
long cpu_ticks(pid_t pid) {
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (n <= 0) return -1;
  const std::string text(buffer, static_cast<std::size_t>(n));
  const std::size_t close = text.rfind(')');  // the command name may hold spaces
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long utime = 0;
  long stime = 0;
  // Fields after the name start at 3 (state); utime is 14, stime 15.
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index == 14) utime = std::stol(field);
    if (index == 15) stime = std::stol(field);
  }
  return utime + stime;
}

// Nanoseconds `pid` has run on a CPU (the first field of /proc/PID/schedstat), or -1.
long long cpu_nanoseconds(pid_t pid) {
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/schedstat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char buffer[256];
  const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (n <= 0) return -1;
  buffer[n] = '\0';
  return std::atoll(buffer);
}

// Reads what the program wrote and answers the device attributes query, so it
// sees a terminal (without the kitty keyboard protocol).
void drain(int master, std::string& tail) {
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) return;
    tail.append(buffer, static_cast<std::size_t>(n));
    if (tail.find("\x1b[c") != std::string::npos) {
      [[maybe_unused]] const ssize_t w = ::write(master, "\x1b[?62c", 6);
      tail.clear();
    }
    if (tail.size() > 8) tail.erase(0, tail.size() - 8);
  }
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 10;
  int first = 1;
  if (argc > 2 && std::string(argv[1]) == "--seconds") {
    seconds = std::atoi(argv[2]);
    first = 3;
  }
  std::vector<std::string> args;
  for (int i = first; i < argc; ++i) args.emplace_back(argv[i]);
  if (args.empty()) args.push_back(default_program());
  std::vector<char*> child_argv;
  for (auto& a : args) child_argv.push_back(a.data());
  child_argv.push_back(nullptr);

  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) {
    std::perror("forkpty");
    return 1;
  }
  if (pid == 0) {
    ::setenv("TERM", "xterm-256color", 1);
    ::execv(child_argv[0], child_argv.data());
    ::_exit(127);
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);

  std::string tail;
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    pollfd p{master, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    ::poll(&p, 1, static_cast<int>(std::max<long long>(1, left.count())));
    drain(master, tail);
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      std::fprintf(stderr, "idle_cpu: %s ended before the measurement was done\n", child_argv[0]);
      return 1;
    }
  }
  const long ticks = cpu_ticks(pid);
  const long long run_ns = cpu_nanoseconds(pid);
  const long per_second = ::sysconf(_SC_CLK_TCK);
  ::kill(pid, SIGTERM);
  bool reaped = false;
  for (int i = 0; i < 100 && !reaped; ++i) {
    drain(master, tail);
    reaped = ::waitpid(pid, nullptr, WNOHANG) == pid;
    if (!reaped) ::usleep(20000);
  }
  if (!reaped) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  ::close(master);

  if (ticks < 0) {
    std::fprintf(stderr, "idle_cpu: no /proc/%d/stat\n", static_cast<int>(pid));
    return 1;
  }
  const double ms = 1000.0 * static_cast<double>(ticks) / static_cast<double>(per_second);
  std::printf("%s idle for %d s in a pty: utime+stime %ld ticks (%.0f ms, %.3f%% of one core)", child_argv[0],
              seconds, ticks, ms, ms / (10.0 * seconds));
  if (run_ns >= 0) std::printf("; on a CPU %.2f ms in all", static_cast<double>(run_ns) / 1e6);
  std::printf("\n");
  return 0;
}
