// Typing benchmark: bytes sent to the terminal per typed character in line entry,
// and the key-to-echo latency (from the write of the key into the pty to the first
// byte of the echo), in a fresh 80 x 25 pty. torgen in the text mode (the naming
// screen) and in the graphics mode (the entry form; in characters, and in pixels on
// a terminal that claims kitty graphics or sixel with a 10 x 20 cell), beside cat on
// a cooked terminal (the kernel's echo) and Python's readline-backed input().
//
// Usage: typing [keys] [rounds]   (default 60 keys per program, 3 rounds: the
// programs take turns, round after round, and each one's latencies are pooled, so
// that a passing load on the machine falls on all of them alike)
#include <filesystem>
#include <iostream>
#include <thread>

#include "bench_pty.h"
#include "support/escaped_bytes.h"

namespace {

using torgen::bench::Clock;
using torgen::bench::PtyProgram;
using torgen::test::escaped;

struct Result {
  std::string label;
  int keys = 0;
  std::size_t bytes = 0;
  std::vector<double> latency_us;
  std::string sample_echo;  // the bytes one key brought, escaped
  bool ok = false;
};

// Types `keys` letters one at a time into `program`, each after the echo of the one
// before has ended (no output for 15 ms), and records bytes and latencies.
void type_letters(PtyProgram& program, Result& result, int keys) {
  for (int i = 0; i < keys; ++i) {
    const std::size_t before = program.output().size();
    const char letter = static_cast<char>('a' + i % 26);
    const auto sent = Clock::now();
    program.send(std::string_view(&letter, 1));
    Clock::time_point first{};
    // The first byte of the echo, then the rest of it.
    while (program.output().size() == before && Clock::now() - sent < std::chrono::seconds(2)) {
      if (program.read_some(50) > 0) first = Clock::now();
    }
    if (program.output().size() == before) return;
    program.settle(15);
    result.latency_us.push_back(torgen::bench::micros(sent, first));
    result.bytes += program.output().size() - before;
    if (i == keys / 2) result.sample_echo = escaped(std::string_view(program.output()).substr(before));
    ++result.keys;
  }
  result.ok = true;
}

// torgen's naming prompt (text mode) or its first question line (graphics mode), on
// a terminal that claims `pixels` ("kitty", "sixel" or none).
Result measure_torgen(bool graphics, int keys, const std::string& dir, const std::string& pixels = "") {
  Result result;
  result.label = graphics ? "torgen, graphics mode" : "torgen, text mode";
  if (!pixels.empty()) result.label += ", " + pixels;
  PtyProgram program({TORGEN_BINARY}, dir);
  program.claim_graphics(pixels);
  if (!program.read_until_text("WHAT IS THE NAME FOR THIS QUESTION SET?", 5000)) return result;
  program.settle(50);
  if (graphics) {
    program.send("B\r");
    // In pixels the form is images: the first frame has come when output goes quiet.
    if (pixels.empty() ? !program.read_until_text("QUESTION", 5000) : program.read_some(5000) == 0) return result;
    program.settle(100);
  }
  // The naming prompt has 31 columns to the row's end; the form's line 77.
  type_letters(program, result, std::min(keys, graphics ? 74 : 30));
  kill(program.pid(), SIGTERM);
  program.wait_end(5000);
  return result;
}

// Another program reading a line: its prompt shows once its start-up output is over.
Result measure_other(const std::string& label, const std::vector<std::string>& argv, int keys) {
  Result result;
  result.label = label;
  if (access(argv[0].c_str(), X_OK) != 0) return result;
  PtyProgram program(argv);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  program.settle(100);
  type_letters(program, result, std::min(keys, 70));
  program.send("\x03");
  kill(program.pid(), SIGTERM);
  program.wait_end(5000);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const int keys = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::string dir = torgen::bench::make_temp_dir();
  std::vector<Result> results;
  for (int round = 0; round < rounds; ++round) {
    std::vector<Result> now;
    now.push_back(measure_torgen(false, keys, dir));
    now.push_back(measure_torgen(true, keys, dir));
    now.push_back(measure_torgen(true, keys, dir, "kitty"));
    now.push_back(measure_torgen(true, keys, dir, "sixel"));
    now.push_back(measure_other("cat (kernel echo)", {"/bin/cat"}, keys));
    now.push_back(measure_other("python3 readline", {"/usr/bin/python3", "-c", "import readline; input()"}, keys));
    if (results.empty()) {
      results = std::move(now);
      continue;
    }
    for (std::size_t i = 0; i < now.size(); ++i) {
      Result& r = results[i];
      r.ok = r.ok && now[i].ok;
      r.keys += now[i].keys;
      r.bytes += now[i].bytes;
      r.latency_us.insert(r.latency_us.end(), now[i].latency_us.begin(), now[i].latency_us.end());
    }
  }

  std::printf("Typing letters into line entry in an 80 x 25 pty, one key at a time, %d rounds\n\n", rounds);
  std::printf("%-32s %6s %12s %18s %18s   %s\n", "program", "keys", "bytes/key", "echo median (us)",
              "echo 90th pct (us)", "one key's echo");
  for (const Result& r : results) {
    if (!r.ok || r.keys == 0) {
      std::printf("%-32s  not measured (no echo)\n", r.label.c_str());
      continue;
    }
    std::printf("%-32s %6d %12.2f %18.0f %18.0f   %s\n", r.label.c_str(), r.keys,
                static_cast<double>(r.bytes) / r.keys, torgen::bench::percentile(r.latency_us, 0.5),
                torgen::bench::percentile(r.latency_us, 0.9), r.sample_echo.c_str());
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
