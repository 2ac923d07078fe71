// Shared by the whole-program benchmarks: a program started in a fresh 80 x 25 pty
// (plain fork and exec, so that its peak RSS is its own), its output read with the
// terminal's answer to the device-attributes query that a real terminal gives, and
// small statistics helpers.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace torgen::bench {

using Clock = std::chrono::steady_clock;

// Microseconds between two time points.
inline double micros(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::micro>(to - from).count();
}

// The median and the 90th percentile of some samples.
inline double percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1) + 0.5);
  return samples[std::min(index, samples.size() - 1)];
}

// A program running in a pty of its own.
class PtyProgram {
 public:
  // Starts argv[0] (a path) with TERM=xterm-256color in `dir` (empty: here).
  PtyProgram(const std::vector<std::string>& argv, const std::string& dir = "") {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("posix_openpt");
    const std::string slave_name = ptsname(master_);
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    std::vector<std::string> env_text{"TERM=xterm-256color"};
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string_view(*e).substr(0, 5) != "TERM=") env_text.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (auto& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argv_text = argv;
    std::vector<char*> args;
    for (auto& a : argv_text) args.push_back(a.data());
    args.push_back(nullptr);

    started_ = Clock::now();
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      const int slave = open(slave_name.c_str(), O_RDWR);
      if (slave < 0) _exit(126);
      ioctl(slave, TIOCSCTTY, 0);
      ioctl(slave, TIOCSWINSZ, &ws);
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
      if (slave > 2) close(slave);
      close(master_);
      if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
      execve(args[0], args.data(), envp.data());
      _exit(127);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PtyProgram() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  // The graphics the terminal claims from now on: "kitty" answers the kitty graphics
  // query with OK, "sixel" lists attribute 4 in the device attributes; both answer
  // CSI 16 t with a 10 x 20 pixel cell. Empty: neither (the default).
  void claim_graphics(std::string kind) { graphics_ = std::move(kind); }

  pid_t pid() const { return pid_; }
  int master_fd() const { return master_; }
  Clock::time_point started() const { return started_; }
  const std::string& output() const { return output_; }
  // When the first byte of output arrived.
  Clock::time_point first_byte() const { return first_byte_; }

  // Writes all of `bytes`; while the pty is full, waits for room (reading the
  // program's output meanwhile, so that neither side blocks the other).
  void send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = write(master_, bytes.data(), bytes.size());
      if (n > 0) bytes.remove_prefix(static_cast<std::size_t>(n));
      if (n < 0 && errno != EAGAIN && errno != EINTR) return;
      if (n < 0 && errno == EAGAIN) {
        pollfd p{master_, POLLOUT, 0};
        if (poll(&p, 1, 5) == 0) read_some(0);
      }
    }
  }
  // Reads what arrives within `wait_ms`; returns the number of bytes read. Answers
  // "CSI c" as an xterm-like terminal does.
  std::size_t read_some(int wait_ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) return 0;
    std::size_t total = 0;
    char buffer[8192];
    for (;;) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      if (output_.empty()) first_byte_ = Clock::now();
      const std::size_t before = output_.size();
      output_.append(buffer, static_cast<std::size_t>(n));
      total += static_cast<std::size_t>(n);
      if (!graphics_.empty()) {
        if (graphics_ == "kitty" && arrived("\x1b_Gi=1,", before) > 0) send("\x1b_Gi=1;OK\x1b\\");
        if (arrived("\x1b[16t", before) > 0) send("\x1b[6;20;10t");
      }
      for (int k = arrived("\x1b[c", before); k > 0; --k) {
        send(graphics_ == "sixel" ? "\x1b[?62;4;22c" : "\x1b[?62;22c");
      }
    }
    return total;
  }
  // How many times `query` ends in the output past `before` (its length before the
  // last read): each query is answered once, however the reads cut it.
  int arrived(std::string_view query, std::size_t before) const {
    int found = 0;
    const std::size_t from = before >= query.size() ? before - query.size() + 1 : 0;
    for (auto at = output_.find(query, from); at != std::string::npos; at = output_.find(query, at + 1)) ++found;
    return found;
  }
  // Reads until the plain text of the output (escape sequences left out) contains
  // `needle`; the time when it did, or nothing after `timeout_ms`.
  bool read_until_text(std::string_view needle, int timeout_ms, Clock::time_point* when = nullptr) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < deadline) {
      if (read_some(5) > 0 && plain_text().find(needle) != std::string::npos) {
        if (when != nullptr) *when = Clock::now();
        return true;
      }
    }
    return false;
  }
  // Reads until nothing arrives for `quiet_ms`.
  void settle(int quiet_ms) {
    while (read_some(quiet_ms) > 0) {
    }
  }
  // The output without escape sequences (CSI, OSC, character set and two-byte ones).
  std::string plain_text() const {
    std::string out;
    for (std::size_t i = 0; i < output_.size(); ++i) {
      if (output_[i] != '\x1b') {
        out += output_[i];
        continue;
      }
      if (i + 1 >= output_.size()) break;
      const char kind = output_[i + 1];
      if (kind == '[') {
        i += 2;
        while (i < output_.size() && !(output_[i] >= 0x40 && output_[i] <= 0x7e)) ++i;
      } else if (kind == ']') {
        while (i < output_.size() && output_[i] != '\x07' && !(output_[i] == '\x1b' && i + 1 < output_.size() &&
                                                              output_[i + 1] == '\\')) {
          ++i;
        }
      } else if (kind == '(' || kind == ')') {
        i += 2;  // character set designation: ESC ( B
      } else {
        ++i;
      }
    }
    return out;
  }
  // The peak memory the program has had since its exec (kB), from /proc.
  long vm_hwm_kb() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
  }
  // Waits for the end (reading output meanwhile, so it never blocks on a full pty);
  // its resource usage. Kills it after `timeout_ms`.
  rusage wait_end(int timeout_ms) {
    rusage usage{};
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      int status = 0;
      const pid_t r = wait4(pid_, &status, WNOHANG, &usage);
      if (r == pid_) break;
      if (Clock::now() > deadline) kill(pid_, SIGKILL);
      read_some(5);
    }
    ended_ = true;
    return usage;
  }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  bool ended_ = false;
  std::string output_;
  std::string graphics_;
  Clock::time_point started_;
  Clock::time_point first_byte_;
};

// A fresh directory under /tmp for a run; removed by the caller with remove_dir.
inline std::string make_temp_dir() {
  char pattern[] = "/tmp/torgen-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp");
  return pattern;
}

// User and system clock ticks of `pid`, from /proc/PID/stat; {-1, -1} when unknown.
inline std::pair<long, long> cpu_ticks(pid_t pid) {
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {-1, -1};
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (n <= 0) return {-1, -1};
  const std::string text(buffer, static_cast<std::size_t>(n));
  const std::size_t close = text.rfind(')');  // the command name may hold spaces
  if (close == std::string::npos) return {-1, -1};
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  long utime = 0;
  long stime = 0;
  // Fields after the name start at 3 (state); utime is 14, stime 15.
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index == 14) utime = std::stol(field);
    if (index == 15) stime = std::stol(field);
  }
  return {utime, stime};
}

}  // namespace torgen::bench
