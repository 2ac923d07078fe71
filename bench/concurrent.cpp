// Concurrent-runs benchmark: two and four scripted torgen runs of 1,000 questions
// each, started together on one set in one directory, timed from the first start to
// the last exit; beside each, one run that stores as many questions alone. Every
// question of every run must be in the file afterwards, on a line of its own and in
// its run's order, or the benchmark fails.
//
// Usage: concurrent [questions per run] [repeats]   (default 1000 questions, 3 repeats)
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench_pty.h"
#include "support/spawn.h"

namespace {

using torgen::bench::Clock;

// The first line of question `i` of run `run`; the other fields are fixed.
std::string question(int run, int i) { return "RUN " + std::to_string(run) + " QUESTION " + std::to_string(i); }

// The record torgen appends for it.
std::string record(int run, int i) {
  std::string line = "\"";
  line += question(run, i);
  line += "\",\"SECOND LINE\",\"A, B\",\"A\",\"GEN 1:1\"\r\n";
  return line;
}

// The input of one run: the set name, every question confirmed, "N" to further
// questions and sets; the input then ends at the disk prompt, which ends the run.
std::string script(int run, int questions) {
  std::string in = "BENCH\r";
  for (int i = 0; i < questions; ++i) {
    in += question(run, i) + "\rSECOND LINE\rA, B\ra\rGEN 1:1\rY\r";
    in += i + 1 < questions ? "Y\r" : "N\r";
  }
  return in + "N\r";
}

// Runs the given inputs at once on a fresh BENCH.DAT; the wall time in ms, or a
// negative value when a run failed.
double run_together(const std::string& dir, const std::vector<std::string>& inputs) {
  std::filesystem::remove(dir + "/BENCH.DAT");
  const auto start = Clock::now();
  std::vector<pid_t> pids;
  for (const std::string& input : inputs) pids.push_back(torgen::test::spawn_with_input(TORGEN_BINARY, input, dir));
  bool all_ok = true;
  for (const pid_t pid : pids) {
    int status = 0;
    all_ok = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && all_ok;
  }
  const double ms = torgen::bench::micros(start, Clock::now()) / 1000.0;
  return all_ok ? ms : -1;
}

// Whether the set file holds exactly `runs` x `questions` records, each run's in its
// order, each on a whole line.
bool every_question_kept(const std::string& path, int runs, int questions) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  std::vector<int> next(static_cast<std::size_t>(runs), 0);
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) return false;
    const std::string line = text.substr(at, end + 2 - at);
    at = end + 2;
    bool matched = false;
    for (int r = 0; r < runs && !matched; ++r) {
      int& i = next[static_cast<std::size_t>(r)];
      if (i < questions && line == record(r, i)) {
        ++i;
        matched = true;
      }
    }
    if (!matched) return false;
  }
  return std::all_of(next.begin(), next.end(), [&](int n) { return n == questions; });
}

}  // namespace

int main(int argc, char** argv) {
  const int questions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::string dir = torgen::bench::make_temp_dir();

  std::printf("Scripted runs on one set, %d questions each, %d repeats, file system of %s\n\n", questions, repeats,
              dir.c_str());
  std::printf("%-40s %12s %12s %18s %6s\n", "", "median (ms)", "best (ms)", "per question (us)", "kept");
  bool all_kept = true;
  for (const int runs : {2, 4}) {
    std::vector<std::string> inputs;
    for (int r = 0; r < runs; ++r) {
      inputs.push_back(dir + "/input" + std::to_string(r) + ".txt");
      std::ofstream(inputs.back(), std::ios::binary) << script(r, questions);
    }
    const std::string alone = dir + "/alone" + std::to_string(runs) + ".txt";
    std::ofstream(alone, std::ios::binary) << script(0, questions * runs);

    std::vector<double> together_ms, alone_ms;
    bool together_kept = true, alone_kept = true;
    for (int repeat = 0; repeat < repeats; ++repeat) {
      together_ms.push_back(run_together(dir, inputs));
      together_kept = every_question_kept(dir + "/BENCH.DAT", runs, questions) && together_ms.back() >= 0 && together_kept;
      alone_ms.push_back(run_together(dir, {alone}));
      alone_kept = every_question_kept(dir + "/BENCH.DAT", 1, questions * runs) && alone_ms.back() >= 0 && alone_kept;
    }
    auto row = [&](const std::string& label, const std::vector<double>& ms, bool kept) {
      const double median = torgen::bench::percentile(ms, 0.5);
      std::printf("%-40s %12.1f %12.1f %18.1f %6s\n", label.c_str(), median, *std::min_element(ms.begin(), ms.end()),
                  median * 1000.0 / (questions * runs), kept ? "all" : "NOT");
    };
    row(std::to_string(runs) + " runs of " + std::to_string(questions) + " at once", together_ms, together_kept);
    row("1 run of " + std::to_string(questions * runs), alone_ms, alone_kept);
    all_kept = all_kept && together_kept && alone_kept;
  }
  std::printf("\n%s\n", all_kept ? "every question of every run was kept" : "some questions were LOST or torn");
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return all_kept ? 0 : 1;
}
