// Scripted-run benchmark: one set of 1,000 questions typed into torgen through a
// redirected standard input (a file), standard output to /dev/null, timed from fork
// to exit; beside it the floor that every confirmed question costs on this file
// system: open, write of the record's bytes, fsync and close, 1,000 times.
//
// Usage: scripted [questions] [repeats]   (default 1000 questions, 5 repeats)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "bench_pty.h"

namespace {

using torgen::bench::Clock;

// The five fields of question `i`, as typed.
std::array<std::string, 5> fields(int i) {
  return {"WHAT HAPPENED IN THE STORY NUMBERED " + std::to_string(i) + "?", "AND WHO WAS THERE?",
          "ADAM, NOAH OR MOSES", "noah", "GEN " + std::to_string(i % 50 + 1) + ":1"};
}

// The record torgen appends for question `i`.
std::string record(int i) {
  auto f = fields(i);
  for (char& c : f[3]) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "\"" + f[0] + "\",\"" + f[1] + "\",\"" + f[2] + "\",\"" + f[3] + "\",\"" + f[4] + "\"\r\n";
}

// The whole input: the set name, every question confirmed, "N" to further questions
// and sets; the input then ends at the disk prompt, which ends the run.
std::string script(int questions) {
  std::string in = "BENCH\r";
  for (int i = 0; i < questions; ++i) {
    for (const std::string& f : fields(i)) in += f + "\r";
    in += "Y\r";
    in += i + 1 < questions ? "Y\r" : "N\r";
  }
  in += "N\r";
  return in;
}

// Runs torgen once in `dir` with `input_path` as standard input; the wall time in ms,
// or a negative value when it failed.
double run_torgen(const std::string& dir, const std::string& input_path) {
  std::filesystem::remove(dir + "/BENCH.DAT");
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(input_path.c_str(), O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    execl(TORGEN_BINARY, TORGEN_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double ms = torgen::bench::micros(start, Clock::now()) / 1000.0;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

// open + write + fsync + close of each record, appended to one file in `dir`.
double run_floor(const std::string& dir, const std::vector<std::string>& records) {
  const std::string path = dir + "/FLOOR.DAT";
  std::filesystem::remove(path);
  const auto start = Clock::now();
  for (const std::string& r : records) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0 || write(fd, r.data(), r.size()) != static_cast<ssize_t>(r.size()) || fsync(fd) != 0) return -1;
    close(fd);
  }
  return torgen::bench::micros(start, Clock::now()) / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  const int questions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::string dir = torgen::bench::make_temp_dir();
  const std::string input_path = dir + "/input.txt";
  const std::string input = script(questions);
  {
    std::ofstream(input_path, std::ios::binary) << input;
  }
  std::vector<std::string> records;
  std::string expected;
  for (int i = 0; i < questions; ++i) {
    records.push_back(record(i));
    expected += records.back();
  }

  std::vector<double> torgen_ms, floor_ms;
  bool file_right = true;
  for (int r = 0; r < repeats; ++r) {
    torgen_ms.push_back(run_torgen(dir, input_path));
    std::ifstream written(dir + "/BENCH.DAT", std::ios::binary);
    std::ostringstream got;
    got << written.rdbuf();
    file_right = file_right && got.str() == expected;
    floor_ms.push_back(run_floor(dir, records));
  }

  using torgen::bench::percentile;
  std::printf("A scripted set of %d questions through redirected standard input (%zu bytes in,\n", questions,
              input.size());
  std::printf("%zu bytes of records out), %d runs, file system of %s\n\n", expected.size(), repeats, dir.c_str());
  std::printf("%-44s %12s %12s %16s\n", "", "median (ms)", "best (ms)", "per question (us)");
  auto row = [&](const char* label, const std::vector<double>& ms) {
    const double median = percentile(ms, 0.5);
    std::printf("%-44s %12.1f %12.1f %16.1f\n", label, median, *std::min_element(ms.begin(), ms.end()),
                median * 1000.0 / questions);
  };
  row("torgen, whole run", torgen_ms);
  row("floor: open+write+fsync+close per record", floor_ms);
  if (std::any_of(torgen_ms.begin(), torgen_ms.end(), [](double v) { return v < 0; })) {
    std::printf("\nsome torgen runs failed (exit status not 0)\n");
  }
  std::printf("\nthe question set file %s the expected bytes\n", file_right ? "held" : "did NOT hold");
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return file_right ? 0 : 1;
}
