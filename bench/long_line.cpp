// Long-line benchmark: one question whose first line is 1 MiB long, typed through a
// pipe into torgen with standard output into a pipe. Every byte past the 255th is
// refused with a bell; the bells go out with the rest of the collected output, so
// the output arrives in a few large writes. Reports the wall, system and user time of
// the run, how many reads the output took and how many bells it held.
//
// Usage: long_line [bytes] [repeats]   (default 1048576 bytes, 5 repeats)
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "bench_pty.h"

namespace {

using torgen::bench::Clock;

struct Run {
  double wall_ms = -1;
  double system_ms = 0;
  double user_ms = 0;
  long output_bytes = 0;
  long output_reads = 0;  // reads of the output pipe that returned bytes
  long bells = 0;
};

// Runs torgen once in `dir` with `input` written into its standard input.
Run run_torgen(const std::string& dir, const std::string& input) {
  int in[2];
  int out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return {};
  std::filesystem::remove(dir + "/LONG.DAT");
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    execl(TORGEN_BINARY, TORGEN_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  Run run;
  std::size_t written = 0;
  bool output_open = true;
  int to_child = in[1];
  while (output_open) {
    pollfd fds[2] = {{out[0], POLLIN, 0}, {to_child, POLLOUT, 0}};
    if (poll(fds, to_child >= 0 ? 2 : 1, -1) < 0) break;
    if (to_child >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const ssize_t n = write(to_child, input.data() + written, std::min<std::size_t>(65536, input.size() - written));
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n <= 0 || written == input.size()) {
        close(to_child);
        to_child = -1;
      }
    }
    if ((fds[0].revents & (POLLIN | POLLHUP)) != 0) {
      char buffer[65536];
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) {
        output_open = false;
      } else {
        ++run.output_reads;
        run.output_bytes += n;
        run.bells += std::count(buffer, buffer + n, '\a');
      }
    }
  }
  if (to_child >= 0) close(to_child);
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double wall = torgen::bench::micros(start, Clock::now()) / 1000.0;
  run.wall_ms = WIFEXITED(status) ? wall : -1;
  run.system_ms = static_cast<double>(usage.ru_stime.tv_sec) * 1000.0 + static_cast<double>(usage.ru_stime.tv_usec) / 1000.0;
  run.user_ms = static_cast<double>(usage.ru_utime.tv_sec) * 1000.0 + static_cast<double>(usage.ru_utime.tv_usec) / 1000.0;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const long bytes = argc > 1 ? std::max(1L, std::atol(argv[1])) : 1L << 20;
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::string dir = torgen::bench::make_temp_dir();
  const std::string input = "LONG\r" + std::string(static_cast<std::size_t>(bytes), 'A') + "\r\r\r\r\rY\rN\rN\r";

  std::vector<double> wall, system, user;
  Run last;
  for (int r = 0; r < repeats; ++r) {
    last = run_torgen(dir, input);
    wall.push_back(last.wall_ms);
    system.push_back(last.system_ms);
    user.push_back(last.user_ms);
  }
  using torgen::bench::percentile;
  std::printf("A first question line of %ld bytes through a pipe, output into a pipe, %d runs\n\n", bytes, repeats);
  std::printf("%-28s %12s %12s\n", "", "median (ms)", "best (ms)");
  auto row = [](const char* label, const std::vector<double>& ms) {
    std::printf("%-28s %12.1f %12.1f\n", label, percentile(ms, 0.5), *std::min_element(ms.begin(), ms.end()));
  };
  row("wall time", wall);
  row("system time", system);
  row("user time", user);
  std::printf("\noutput: %ld bytes, %ld bells, in %ld reads of the pipe\n", last.output_bytes, last.bells,
              last.output_reads);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  const bool failed = std::any_of(wall.begin(), wall.end(), [](double v) { return v < 0; });
  if (failed) std::printf("some torgen runs failed\n");
  return failed ? 1 : 0;
}
