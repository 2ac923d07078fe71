// nivor --check beside `wc -l` on the same file, as whole processes from fork to
// wait4, both on one processor (the first this benchmark may use), reading from the
// page cache (a first run of each warms it), output to /dev/null, run in turn: a set
// of 300 questions, the size authors write, and one of 100 MB. Wall time, CPU time
// (user and system) and peak resident memory (wait4's ru_maxrss).
//
// Usage: nivor_check [runs]   (default 15 runs of each on 100 MB, 20 times as many
// on 300 questions)
#include <fcntl.h>
#include <sched.h>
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

// Writes records of about 90 bytes until the file holds `bytes`, or `count` of them.
void write_set(const std::string& path, long bytes, long count) {
  std::ofstream out(path, std::ios::binary);
  for (long i = 0; i < count && out.tellp() < bytes; ++i) {
    out << "\"WHAT IS QUESTION NUMBER " << i << " OF THIS SET?\",\"SECOND LINE\",\"A, B OR C\",\"A\",\"GEN "
        << (i % 50 + 1) << ":" << (i % 30 + 1) << "\"\r\n";
  }
}

// --check and wc -l of `path` in turn, `runs` times; a row each and their ratio.
void compare(const std::string& path, int runs, const char* what) {
  const std::vector<std::string> check = {NIVOR_BINARY, "--check", path};
  const std::vector<std::string> wc = {"wc", "-l", path};
  run(check);
  run(wc);
  std::vector<double> check_ms, wc_ms, check_rss, wc_rss, check_cpu, wc_cpu;
  int status = 0;
  for (int i = 0; i < runs; ++i) {
    const Run c = run(check);
    const Run w = run(wc);
    status |= c.status;
    check_ms.push_back(c.ms);
    check_cpu.push_back(c.cpu_ms);
    check_rss.push_back(static_cast<double>(c.maxrss_kb));
    wc_ms.push_back(w.ms);
    wc_cpu.push_back(w.cpu_ms);
    wc_rss.push_back(static_cast<double>(w.maxrss_kb));
  }
  using torgen::bench::percentile;
  std::printf("%s (%.2f MB), %d runs each, in turn\n", what,
              static_cast<double>(std::filesystem::file_size(path)) / 1e6, runs);
  std::printf("  %-16s %14s %10s %10s %14s %14s\n", "", "median (ms)", "min", "p90", "CPU (ms)", "ru_maxrss (kB)");
  const auto row = [](const char* label, const std::vector<double>& ms, const std::vector<double>& cpu,
                      const std::vector<double>& rss) {
    std::printf("  %-16s %14.2f %10.2f %10.2f %14.2f %14.0f\n", label, percentile(ms, 0.5),
                *std::min_element(ms.begin(), ms.end()), percentile(ms, 0.9), percentile(cpu, 0.5),
                percentile(rss, 0.5));
  };
  row("nivor --check", check_ms, check_cpu, check_rss);
  row("wc -l", wc_ms, wc_cpu, wc_rss);
  std::printf("  ratio of the medians, nivor --check / wc -l: %.2f%s\n\n",
              percentile(check_ms, 0.5) / percentile(wc_ms, 0.5),
              status != 0 ? "   (--check reported unreadable lines)" : "");
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  // One processor, the first of those this may use; the children inherit it.
  cpu_set_t usable;
  CPU_ZERO(&usable);
  sched_getaffinity(0, sizeof usable, &usable);
  for (std::size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &usable)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
    std::printf("On processor %zu only\n\n", cpu);
    break;
  }
  const std::string dir = torgen::bench::make_temp_dir();
  write_set(dir + "/SMALL.DAT", 1L << 40, 300);
  write_set(dir + "/BIG.DAT", 100L * 1000 * 1000, 1L << 40);
  compare(dir + "/SMALL.DAT", runs * 20, "A set of 300 questions");
  compare(dir + "/BIG.DAT", runs, "A 100 MB set");
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
