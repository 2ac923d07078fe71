// The study's benchmark: the start of nivor --study on a set of 1,000 questions with
// a full state file (all 1,000 answered, all due) beside a plain round of the same
// set, each to its first question in a fresh 80 x 25 pty, run alternately; the state
// file's size for 1,000 questions; and the cost of one answer's save (read again under
// the lock, merge, write a temporary file, fsync, rename, fsync of the directory),
// timed in this process on the file system of the temporary directory.
//
// Usage: nivor_study [runs]   (default 30 runs of each)
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "bench_pty.h"
#include "quiz/study_state.h"

namespace {

using torgen::bench::Clock;
using torgen::bench::PtyProgram;

// Milliseconds from exec to `text` on the screen; negative when it never showed.
double time_to(const std::vector<std::string>& argv, const std::string& dir, std::string_view text) {
  PtyProgram program(argv, dir);
  Clock::time_point shown;
  const bool ok = program.read_until_text(text, 20000, &shown);
  program.settle(20);
  // One key at a time, with more than the lone Esc's 30 ms between.
  for (const char key : std::string_view("\x1bq")) {
    program.send(std::string_view(&key, 1));
    program.settle(100);
  }
  program.wait_end(5000);
  return ok ? torgen::bench::micros(program.started(), shown) / 1000.0 : -1;
}

std::string question(long i, int item) {
  switch (item) {
    case 0: return "WHAT IS QUESTION NUMBER " + std::to_string(i) + " OF THIS SET?";
    case 1: return "";
    case 2: return "A, B OR C";
    case 3: return "A";
    default: return "GEN " + std::to_string(i % 50 + 1) + ":" + std::to_string(i % 30 + 1);
  }
}

// A set of `count` questions of a usual size, and the cards of all of them, each in
// a box and due long ago.
torgen::quiz::Cards write_set(const std::string& path, long count) {
  std::ofstream out(path, std::ios::binary);
  torgen::quiz::Cards cards;
  const torgen::quiz::Day long_ago = *torgen::quiz::parse_day("2020-01-01");
  for (long i = 0; i < count; ++i) {
    std::array<std::string, 5> items;
    for (int k = 0; k < 5; ++k) items[static_cast<std::size_t>(k)] = question(i, k);
    out << "\"" << items[0] << "\",\"" << items[1] << "\",\"" << items[2] << "\",\"" << items[3] << "\",\"" << items[4]
        << "\"\r\n";
    cards[torgen::quiz::question_key({items[0], items[1], items[2], items[3], items[4]})] =
        torgen::quiz::Card{static_cast<int>(i % 5) + 1, long_ago, long_ago};
  }
  return cards;
}

}  // namespace

int main(int argc, char** argv) {
  using torgen::bench::percentile;
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  const std::string dir = torgen::bench::make_temp_dir();
  ::setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
  const std::string set_path = dir + "/SET.DAT";
  const torgen::quiz::Cards cards = write_set(set_path, 1000);
  const std::string real = std::filesystem::canonical(set_path).string();
  std::filesystem::create_directories(dir + "/state/nivor");
  const std::string state_text = torgen::quiz::state_text(cards, real);
  const std::string state_path = dir + "/state/nivor/" + torgen::quiz::state_file_name(real);
  std::ofstream(state_path, std::ios::binary) << state_text;

  std::vector<double> round_ms, study_ms;
  for (int i = 0; i < runs; ++i) {
    const double r = time_to({NIVOR_BINARY, "SET"}, dir, "QUESTION 1 OF 1000");
    // Esc at the first question ends the session: the state file stays full.
    const double s = time_to({NIVOR_BINARY, "--study", "SET"}, dir, "QUESTION 1 OF 1000");
    if (r >= 0) round_ms.push_back(r);
    if (s >= 0) study_ms.push_back(s);
  }
  std::printf("Start in an 80 x 25 pty to question 1, 1,000 questions, %d runs each, alternately\n", runs);
  std::printf("(ms: median [min, p90])\n\n");
  const auto row = [&](const char* label, const std::vector<double>& v) {
    std::printf("%-48s %8.2f [%.2f, %.2f]\n", label, percentile(v, 0.5),
                v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()), percentile(v, 0.9));
  };
  row("nivor SET (a round)", round_ms);
  row("nivor --study SET (a full state file, all due)", study_ms);
  if (!round_ms.empty() && !study_ms.empty()) {
    std::printf("\nratio of the medians, study / round: %.3f\n", percentile(study_ms, 0.5) / percentile(round_ms, 0.5));
  }

  std::printf("\nstate file for 1,000 questions: %zu bytes (%.1f KB)\n", state_text.size(),
              static_cast<double>(state_text.size()) / 1024.0);

  // One answer's save, 200 times, on the full state.
  torgen::quiz::StudyState state(dir + "/state/nivor", real);
  std::vector<double> save_us;
  auto key = cards.begin();
  for (int i = 0; i < 200; ++i, ++key) {
    const Clock::time_point start = Clock::now();
    state.save(key->first, torgen::quiz::Card{2, *torgen::quiz::parse_day("2027-01-03"), key->second.first});
    save_us.push_back(torgen::bench::micros(start, Clock::now()));
  }
  std::printf("one answer's save (1,000 cards, %zu samples): median %.0f us [min %.0f, p90 %.0f]\n", save_us.size(),
              percentile(save_us, 0.5), *std::min_element(save_us.begin(), save_us.end()), percentile(save_us, 0.9));
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
