// idle_cpu: what a full-screen program costs while it waits for a key: CPU time and
// wake-ups.
//
// Starts torgen (or each program given) in a fresh 80 x 25 pty and brings it to a key
// wait in each of four modes: the text mode (the naming screen), the graphics mode as
// characters (the entry form), and the entry form on a terminal that claims kitty
// graphics or sixel with a 10 x 20 cell. Then, for N seconds (--seconds, default 10),
// it reads whatever the program writes and counts:
//   - the CPU time the kernel charged it (utime + stime ticks from /proc/PID/stat, and
//     the nanoseconds on a CPU from /proc/PID/schedstat);
//   - its context switches (voluntary and involuntary, /proc/PID/status): each
//     wake-up from a sleep is one;
//   - then, in a second window of the same length with strace attached, its polls
//     that returned nothing (a time-out) and all its system calls.
// A program that sleeps in poll without a time-out has 0 of each.
//
//   idle_cpu [--seconds N] [PROGRAM...]
// The programs are measured mode by mode, side by side (for a comparison of builds).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "bench_pty.h"

namespace {

using torgen::bench::Clock;
using torgen::bench::PtyProgram;

// utime + stime of `pid` in clock ticks, or -1.
long total_ticks(pid_t pid) {
  const auto [user, system] = torgen::bench::cpu_ticks(pid);
  return user < 0 ? -1 : user + system;
}

// Nanoseconds `pid` has run on a CPU (the first field of /proc/PID/schedstat), or -1.
long long cpu_nanoseconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = -1;
  in >> ns;
  return ns;
}

// Voluntary plus involuntary context switches of `pid`, from /proc/PID/status.
long context_switches(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  long total = 0;
  while (std::getline(in, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
      total += std::strtol(line.c_str() + line.find(':') + 1, nullptr, 10);
    }
  }
  return total;
}

struct Mode {
  const char* name;
  std::string graphics;  // what the terminal claims: "", "kitty" or "sixel"
  bool form;             // the entry form (graphics mode) rather than the naming screen
};

struct Figures {
  long ticks = -1;
  double cpu_ms = -1;
  long switches = -1;
  long empty_polls = -1;
  long syscalls = -1;
};

// Reads the program's output for `seconds`.
void sit(PtyProgram& program, int seconds) {
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) program.read_some(100);
}

// Counts the lines of an strace log: all system calls, and polls that timed out.
void count_strace(const std::string& path, Figures& f) {
  std::ifstream in(path);
  std::string line;
  f.empty_polls = 0;
  f.syscalls = 0;
  while (std::getline(in, line)) {
    if (line.find("+++") != std::string::npos || line.find("---") == 0 || line.find("resumed>") != std::string::npos) {
      continue;
    }
    if (line.find('(') == std::string::npos) continue;
    ++f.syscalls;
    if ((line.rfind("poll(", 0) == 0 || line.rfind("ppoll(", 0) == 0) && line.find("= 0 (Timeout)") != std::string::npos) {
      ++f.empty_polls;
    }
  }
}

Figures measure(const std::string& binary, const Mode& mode, int seconds) {
  Figures f;
  const std::string dir = torgen::bench::make_temp_dir();
  {
    PtyProgram program({binary}, dir);
    program.claim_graphics(mode.graphics);
    program.read_until_text("WHAT IS THE NAME", 5000);
    if (mode.form) {
      program.send("IDLE\r");
      program.settle(300);
    }
    program.settle(300);
    const pid_t pid = program.pid();
    const long ticks = total_ticks(pid);
    const long long ns = cpu_nanoseconds(pid);
    const long switches = context_switches(pid);
    sit(program, seconds);
    f.ticks = total_ticks(pid) - ticks;
    f.cpu_ms = static_cast<double>(cpu_nanoseconds(pid) - ns) / 1e6;
    f.switches = context_switches(pid) - switches;

    const std::string log = dir + "/strace.log";
    const pid_t tracer = fork();
    if (tracer == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      const std::string target = std::to_string(pid);
      execlp("strace", "strace", "-q", "-o", log.c_str(), "-p", target.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // attached
    sit(program, seconds);
    kill(tracer, SIGINT);
    int status = 0;
    waitpid(tracer, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
      std::fprintf(stderr, "idle_cpu: strace is not installed\n");
    } else {
      count_strace(log, f);
    }
  }
  std::filesystem::remove_all(dir);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 10;
  std::vector<std::string> programs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::max(1, std::atoi(argv[++i]));
    } else {
      programs.push_back(std::filesystem::absolute(arg).string());  // each runs in a directory of its own
    }
  }
  if (programs.empty()) programs.emplace_back(TORGEN_BINARY);
  const std::vector<Mode> modes = {
      {"text mode", "", false},
      {"graphics as characters", "", true},
      {"graphics in kitty", "kitty", true},
      {"graphics in sixel", "sixel", true},
  };
  std::printf("idle at a key wait, %d s each window (CPU and context switches untraced; polls under strace)\n",
              seconds);
  std::printf("%-24s %-44s %6s %9s %9s %11s %9s\n", "mode", "program", "ticks", "cpu ms", "switches",
              "empty polls", "syscalls");
  for (const Mode& mode : modes) {
    for (const std::string& program : programs) {
      const Figures f = measure(program, mode, seconds);
      std::printf("%-24s %-44s %6ld %9.2f %9ld %11ld %9ld\n", mode.name, program.c_str(), f.ticks, f.cpu_ms,
                  f.switches, f.empty_polls, f.syscalls);
      std::fflush(stdout);
    }
  }
  return 0;
}
