// nivor --check on a 100 MB set beside `wc -l` on the same file, both reading it
// from the page cache (a first run of each warms it), output to /dev/null, run
// alternately; wall time, CPU time (user and system, all threads: nivor reads a
// large set in parts at once) and peak resident memory (wait4's ru_maxrss).
//
// Usage: nivor_check [runs]   (default 15 runs of each)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_pty.h"

namespace {

// A status of -1 stands for a child that ended without an exit code, such as one killed by a
// signal.
struct Run {
  double ms = 0;
  double cpu_ms = 0;
  long maxrss_kb = 0;
  int status = -1;
};

// Forks, execs and waits for one command, so the wall time covers process creation and program
// loading as well as the work itself.
Run run(const std::vector<std::string>& argv) {
  // execvp takes pointers to writable characters, so the strings are copied first. The pointers in
  // args stay valid because text is not changed after they are taken.
  std::vector<std::string> text = argv;
  std::vector<char*> args;
  for (auto& a : text) args.push_back(a.data());
  args.push_back(nullptr);
  const auto start = torgen::bench::Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execvp(args[0], args.data());
    // _exit ends the child without flushing stdio buffers inherited from the parent. A command
    // that could not be started shows up as status 127.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child, so the figures of earlier runs do not mix in.
  wait4(pid, &status, 0, &usage);
  Run r;
  r.ms = torgen::bench::micros(start, torgen::bench::Clock::now()) / 1000.0;
  r.maxrss_kb = usage.ru_maxrss;
  // User and system time are added over all threads, so this can exceed the wall time: two threads
  // busy for 30 ms each give about 60.
  r.cpu_ms = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
             static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  // At least one run is kept even for 0 or text that is no number, since min_element below is
  // dereferenced and needs a non-empty vector.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const std::string dir = torgen::bench::make_temp_dir();
  const std::string path = dir + "/BIG.DAT";
  {
    // The stream lives only in this block; its destructor flushes and closes the file before a
    // child reads it.
    std::ofstream out(path, std::ios::binary);
    long i = 0;
    while (out.tellp() < 100L * 1000 * 1000) {
      out << "\"WHAT IS QUESTION NUMBER " << i << " OF THIS SET?\",\"SECOND LINE\",\"A, B OR C\",\"A\",\"GEN "
          << (i % 50 + 1) << ":" << (i % 30 + 1) << "\"\r\n";
      ++i;
    }
  }
  const std::vector<std::string> check = {NIVOR_BINARY, "--check", path};
  const std::vector<std::string> wc = {"wc", "-l", path};
  run(check);
  run(wc);
  std::vector<double> check_ms, wc_ms, check_rss, wc_rss, check_cpu, wc_cpu;
  int status = 0;
  for (int i = 0; i < runs; ++i) {
    const Run c = run(check);
    const Run w = run(wc);
    // OR keeps a nonzero status from any run: 0, 1, 0 leaves 1.
    status |= c.status;
    check_ms.push_back(c.ms);
    check_cpu.push_back(c.cpu_ms);
    wc_cpu.push_back(w.cpu_ms);
    wc_ms.push_back(w.ms);
    check_rss.push_back(static_cast<double>(c.maxrss_kb));
    wc_rss.push_back(static_cast<double>(w.maxrss_kb));
  }
  using torgen::bench::percentile;
  std::printf("A %.0f MB set, %d runs each, alternately, from the page cache\n\n",
              static_cast<double>(std::filesystem::file_size(path)) / 1e6, runs);
  std::printf("%-16s %14s %10s %10s %14s %14s\n", "", "median (ms)", "min", "p90", "CPU (ms)", "ru_maxrss (kB)");
  std::printf("%-16s %14.1f %10.1f %10.1f %14.1f %14.0f\n", "nivor --check", percentile(check_ms, 0.5),
              *std::min_element(check_ms.begin(), check_ms.end()), percentile(check_ms, 0.9),
              percentile(check_cpu, 0.5), percentile(check_rss, 0.5));
  std::printf("%-16s %14.1f %10.1f %10.1f %14.1f %14.0f\n", "wc -l", percentile(wc_ms, 0.5),
              *std::min_element(wc_ms.begin(), wc_ms.end()), percentile(wc_ms, 0.9), percentile(wc_cpu, 0.5),
              percentile(wc_rss, 0.5));
  std::printf("\nratio of the medians, nivor --check / wc -l: %.2f%s\n", percentile(check_ms, 0.5) / percentile(wc_ms, 0.5),
              status != 0 ? "   (--check reported unreadable lines)" : "");
  // With an error_code, a failed removal does not throw.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
