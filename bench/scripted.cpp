// Scripted-run benchmark: one set of 1,000 questions typed into torgen through a
// redirected standard input (a file, and a pipe), standard output to /dev/null, timed
// from fork to exit, with the read calls the kernel counted (/proc/PID/io, read before
// the child is reaped); beside it the floor that every confirmed question costs on
// this file system: open, write of the record's bytes, fsync and close, 1,000 times.
//
// Usage: scripted [questions] [repeats] [PROGRAM...]   (default 1000 questions, 5
// repeats, the torgen built beside it; more programs run side by side, in turn)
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

#include <signal.h>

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

// One run: wall time in ms (negative when the run failed) and read calls.
struct Run {
  double ms = -1;
  long reads = -1;
};

// The read calls `pid` has made, from /proc/PID/io; -1 when unknown.
long read_calls(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long value = -1;
  while (io >> key >> value) {
    if (key == "syscr:") return value;
  }
  return -1;
}

// Runs `program` once in `dir` with `input_path` as standard input, a file, or with
// `pipe_input` written into a pipe.
Run run_torgen(const std::string& program, const std::string& dir, const std::string& input_path,
               const std::string* pipe_input) {
  std::filesystem::remove(dir + "/BENCH.DAT");
  int fds[2] = {-1, -1};
  if (pipe_input != nullptr && pipe(fds) != 0) return {};
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = pipe_input != nullptr ? fds[0] : open(input_path.c_str(), O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    if (fds[1] >= 0) close(fds[1]);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pipe_input != nullptr) {
    close(fds[0]);
    signal(SIGPIPE, SIG_IGN);
    std::size_t at = 0;
    while (at < pipe_input->size()) {
      const ssize_t n = write(fds[1], pipe_input->data() + at, pipe_input->size() - at);
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    close(fds[1]);
  }
  siginfo_t info{};
  waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
  Run run;
  run.reads = read_calls(pid);
  int status = 0;
  waitpid(pid, &status, 0);
  const double ms = torgen::bench::micros(start, Clock::now()) / 1000.0;
  run.ms = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
  return run;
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
  std::vector<std::string> programs;
  for (int i = 3; i < argc; ++i) programs.emplace_back(argv[i]);
  if (programs.empty()) programs.emplace_back(TORGEN_BINARY);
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

  // [program][0 file, 1 pipe]
  std::vector<std::array<std::vector<Run>, 2>> runs(programs.size());
  std::vector<double> floor_ms;
  bool file_right = true;
  for (int r = 0; r < repeats; ++r) {
    for (std::size_t p = 0; p < programs.size(); ++p) {
      for (int kind = 0; kind < 2; ++kind) {
        runs[p][static_cast<std::size_t>(kind)].push_back(
            run_torgen(programs[p], dir, input_path, kind == 1 ? &input : nullptr));
        std::ifstream written(dir + "/BENCH.DAT", std::ios::binary);
        std::ostringstream got;
        got << written.rdbuf();
        file_right = file_right && got.str() == expected;
      }
    }
    floor_ms.push_back(run_floor(dir, records));
  }

  using torgen::bench::percentile;
  std::printf("A scripted set of %d questions through redirected standard input (%zu bytes in,\n", questions,
              input.size());
  std::printf("%zu bytes of records out), %d runs, file system of %s\n\n", expected.size(), repeats, dir.c_str());
  std::printf("%-44s %12s %12s %14s %10s %12s\n", "", "median (ms)", "best (ms)", "per quest. (us)", "x floor",
              "reads/quest.");
  const double floor_median = percentile(floor_ms, 0.5);
  auto row = [&](const std::string& label, const std::vector<double>& ms, long reads) {
    const double median = percentile(ms, 0.5);
    std::printf("%-44s %12.1f %12.1f %14.1f %10.2f", label.c_str(), median, *std::min_element(ms.begin(), ms.end()),
                median * 1000.0 / questions, median / floor_median);
    if (reads >= 0) std::printf(" %12.2f", static_cast<double>(reads) / questions);
    std::printf("\n");
  };
  bool failed = false;
  for (std::size_t p = 0; p < programs.size(); ++p) {
    std::printf("%s\n", programs[p].c_str());
    for (int kind = 0; kind < 2; ++kind) {
      std::vector<double> ms;
      long reads = -1;
      for (const Run& run : runs[p][static_cast<std::size_t>(kind)]) {
        ms.push_back(run.ms);
        failed = failed || run.ms < 0;
        reads = run.reads;
      }
      row(kind == 0 ? "  whole run, input from a file" : "  whole run, input from a pipe", ms, reads);
    }
  }
  row("floor: open+write+fsync+close per record", floor_ms, -1);
  if (failed) std::printf("\nsome torgen runs failed (exit status not 0)\n");
  std::printf("\nthe question set file %s the expected bytes\n", file_right ? "held" : "did NOT hold");
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return file_right ? 0 : 1;
}
