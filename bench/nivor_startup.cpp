// nivor's start-up benchmark: from fork and exec in a fresh 80 x 25 pty to the first
// question shown, on a set of 100,000 questions, beside torgen to its first frame,
// run alternately so both meet the same machine. Then nivor's peak memory (VmHWM
// while the first question shows) on sets of 1,000 to 1,000,000 questions: flat, as
// a round keeps only the question it shows.
//
// Usage: nivor_startup [runs]   (default 30 runs of each)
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

// A set of `count` questions of a usual size (about 90 bytes a record).
void write_set(const std::string& path, long count) {
  std::ofstream out(path, std::ios::binary);
  for (long i = 0; i < count; ++i) {
    out << "\"WHAT IS QUESTION NUMBER " << i << " OF THIS SET?\",\"\",\"A, B OR C\",\"A\",\"GEN "
        << (i % 50 + 1) << ":" << (i % 30 + 1) << "\"\r\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  const std::string dir = torgen::bench::make_temp_dir();
  write_set(dir + "/BIG.DAT", 100000);
  const std::vector<std::string> nivor = {NIVOR_BINARY, "BIG"};
  const std::vector<std::string> torgen = {TORGEN_BINARY};

  std::vector<double> nivor_ms, torgen_ms;
  int failures = 0;
  for (int i = 0; i < runs; ++i) {
    const Sample t = run_once(torgen, dir, "WHAT IS THE NAME FOR THIS QUESTION SET?", "");
    const Sample n = run_once(nivor, dir, "QUESTION 1 OF 100000", "\x1bq");
    if (!t.ok || !n.ok) {
      ++failures;
      continue;
    }
    torgen_ms.push_back(t.first_ms);
    nivor_ms.push_back(n.first_ms);
  }
  using torgen::bench::percentile;
  std::printf("Start-up in an 80 x 25 pty, %d runs each, alternately (ms: median [min, p90])\n\n", runs);
  const auto row = [&](const char* label, const std::vector<double>& v) {
    std::printf("%-44s %8.2f [%.2f, %.2f]\n", label, percentile(v, 0.5),
                v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()), percentile(v, 0.9));
  };
  row("torgen to its first frame", torgen_ms);
  row("nivor BIG (100,000 questions) to question 1", nivor_ms);
  if (!torgen_ms.empty()) {
    std::printf("\nratio of the medians, nivor / torgen: %.2f\n", percentile(nivor_ms, 0.5) / percentile(torgen_ms, 0.5));
  }
  if (failures > 0) std::printf("(%d runs showed no first screen)\n", failures);

  std::printf("\nnivor's peak resident memory while question 1 shows (VmHWM, median of 5 runs)\n\n");
  std::printf("%12s %12s %12s\n", "questions", "set (MB)", "VmHWM (kB)");
  for (const long count : {1000L, 10000L, 100000L, 1000000L}) {
    const std::string path = dir + "/S" + std::to_string(count) + ".DAT";
    write_set(path, count);
    std::vector<double> hwm;
    for (int i = 0; i < 5; ++i) {
      const Sample s = run_once({NIVOR_BINARY, path}, dir, "QUESTION 1 OF " + std::to_string(count), "\x1bq");
      if (s.ok) hwm.push_back(static_cast<double>(s.hwm_kb));
    }
    std::printf("%12ld %12.1f %12.0f\n", count, static_cast<double>(std::filesystem::file_size(path)) / 1e6,
                percentile(hwm, 0.5));
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
