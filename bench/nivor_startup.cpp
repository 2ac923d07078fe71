// nivor's start-up benchmark: from fork and exec in a fresh 80 x 25 pty to the first
// question on the screen, for sets of 1,000 and 100,000 questions, beside torgen to
// its first frame, the three run in turn so that all meet the same machine; once on
// the processors this benchmark may use and once on two of them (its children
// inherit the affinity). Then nivor's peak resident memory (VmHWM while question 1
// shows) for sets of 1,000 to 100,000 questions: a round holds its set's items once.
//
// Usage: nivor_startup [runs]   (default 30 runs of each)
#include <sched.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "bench_pty.h"

namespace {

using torgen::bench::Clock;
using torgen::bench::PtyProgram;

struct Sample {
  double first_ms = 0;
  long hwm_kb = 0;
  bool ok = false;
};

Sample run_once(const std::vector<std::string>& argv, const std::string& dir, std::string_view text,
                std::string_view quit) {
  Sample sample;
  PtyProgram program(argv, dir);
  Clock::time_point shown;
  sample.ok = program.read_until_text(text, 20000, &shown);
  sample.first_ms = torgen::bench::micros(program.started(), shown) / 1000.0;
  sample.hwm_kb = program.vm_hwm_kb();
  program.settle(20);
  if (quit.empty()) {
    kill(program.pid(), SIGTERM);
  } else {
    // One key at a time, with more than the lone Esc's 30 ms between: an Esc glued
    // to the next byte would read as Alt and that key.
    for (const char key : quit) {
      program.send(std::string_view(&key, 1));
      program.settle(100);
    }
  }
  program.wait_end(5000);
  return sample;
}

// A set of `count` questions of a usual size (about 75 bytes a record).
void write_set(const std::string& path, long count) {
  std::ofstream out(path, std::ios::binary);
  for (long i = 0; i < count; ++i) {
    out << "\"WHAT IS QUESTION NUMBER " << i << " OF THIS SET?\",\"\",\"A, B OR C\",\"A\",\"GEN "
        << (i % 50 + 1) << ":" << (i % 30 + 1) << "\"\r\n";
  }
}

// One program of the comparison: its command line, what its first screen shows, the
// keys that end it (empty: SIGTERM).
struct Subject {
  const char* label;
  std::vector<std::string> argv;
  std::string shown;
  std::string quit;
  std::vector<double> ms;
};

// The subjects run in turn, `runs` times each; prints a row each and the figures.
void compare(std::vector<Subject>& subjects, const std::string& dir, int runs, const char* where) {
  int failures = 0;
  for (int i = 0; i < runs; ++i) {
    for (Subject& s : subjects) {
      const Sample sample = run_once(s.argv, dir, s.shown, s.quit);
      if (sample.ok) {
        s.ms.push_back(sample.first_ms);
      } else {
        ++failures;
      }
    }
  }
  using torgen::bench::percentile;
  std::printf("%s, %d runs each, in turn (ms: median [min, p90])\n", where, runs);
  for (const Subject& s : subjects) {
    std::printf("  %-46s %8.2f [%.2f, %.2f]\n", s.label, percentile(s.ms, 0.5),
                s.ms.empty() ? 0.0 : *std::min_element(s.ms.begin(), s.ms.end()), percentile(s.ms, 0.9));
  }
  const double torgen = percentile(subjects[0].ms, 0.5);
  const double small = percentile(subjects[1].ms, 0.5);
  const double large = percentile(subjects[2].ms, 0.5);
  std::printf("  nivor (1,000) / torgen: %.2f   nivor (100,000) - nivor (1,000): %+.2f ms\n", small / torgen,
              large - small);
  if (failures > 0) std::printf("  (%d runs showed no first screen)\n", failures);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  const std::string dir = torgen::bench::make_temp_dir();
  write_set(dir + "/S1000.DAT", 1000);
  write_set(dir + "/S100000.DAT", 100000);
  const auto subjects = [] {
    return std::vector<Subject>{
        {"torgen to its first frame", {TORGEN_BINARY}, "WHAT IS THE NAME FOR THIS QUESTION SET?", "", {}},
        {"nivor S1000 (1,000 questions) to question 1", {NIVOR_BINARY, "S1000"}, "QUESTION 1 OF 1000", "\x1bq", {}},
        {"nivor S100000 (100,000) to question 1", {NIVOR_BINARY, "S100000"}, "QUESTION 1 OF 100000", "\x1bq", {}},
    };
  };
  std::printf("Start-up in an 80 x 25 pty\n\n");
  cpu_set_t usable;
  CPU_ZERO(&usable);
  sched_getaffinity(0, sizeof usable, &usable);
  std::vector<Subject> all = subjects();
  compare(all, dir, runs, ("On the " + std::to_string(CPU_COUNT(&usable)) + " processors this may use").c_str());
  // Two processors: the first two of those.
  cpu_set_t two;
  CPU_ZERO(&two);
  int taken = 0;
  for (std::size_t cpu = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
    if (CPU_ISSET(cpu, &usable)) {
      CPU_SET(cpu, &two);
      ++taken;
    }
  }
  if (CPU_COUNT(&two) == 2 && sched_setaffinity(0, sizeof two, &two) == 0) {
    std::vector<Subject> pinned = subjects();
    compare(pinned, dir, runs, "On 2 processors");
    sched_setaffinity(0, sizeof usable, &usable);
  }

  std::printf("nivor's peak resident memory while question 1 shows (VmHWM, median of 5 runs)\n\n");
  std::printf("%12s %12s %12s\n", "questions", "set (MB)", "VmHWM (kB)");
  for (const long count : {1000L, 10000L, 100000L}) {
    const std::string path = dir + "/M" + std::to_string(count) + ".DAT";
    write_set(path, count);
    std::vector<double> hwm;
    for (int i = 0; i < 5; ++i) {
      const Sample s = run_once({NIVOR_BINARY, path}, dir, "QUESTION 1 OF " + std::to_string(count), "\x1bq");
      if (s.ok) hwm.push_back(static_cast<double>(s.hwm_kb));
    }
    std::printf("%12ld %12.1f %12.0f\n", count, static_cast<double>(std::filesystem::file_size(path)) / 1e6,
                torgen::bench::percentile(hwm, 0.5));
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
