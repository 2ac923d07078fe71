// key_syscalls: what one typed key costs torgen in system calls and time, and what a
// 200 KB paste costs, for torgen and for any other builds given, side by side.
//
//   key_syscalls [--keys N] [--paste BYTES] [--rounds R] [--only syscalls|latency|paste] [PROGRAM...]
//
// Three measurements, each in a fresh 80 x 25 pty:
//   - System calls per key: strace attached while N letters (default 60) are typed
//     into the naming prompt (text mode) and into the entry form's first line
//     (graphics mode as characters), each after the echo of the one before; the calls
//     by name, divided by N.
//   - Key-to-echo latency: from the write of a key into the pty to the first byte of
//     its echo, median and 90th percentile over N keys in the text mode, beside a raw
//     read/write loop (this program run as "--raw-echo": raw mode, read one byte,
//     write it back), the floor of any program that echoes.
//   - A paste: a whole session of questions (about BYTES, default 200 KB) written into
//     the pty at once, timed from the first byte to the program-disk prompt after the
//     last question; wall time, and the user and system time the kernel charged
//     (/proc/PID/stat), and its read and write calls (/proc/PID/io) and sleeps (voluntary
//     context switches), untraced. Then the same paste under strace -c.
// Rounds (default 3) alternate the programs; the medians are printed.
#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "bench_pty.h"

namespace {

using torgen::bench::Clock;
using torgen::bench::PtyProgram;
using torgen::bench::cpu_ticks;

// The raw read/write loop: the floor of key-to-echo latency.
int raw_echo() {
  termios t{};
  tcgetattr(0, &t);
  cfmakeraw(&t);
  tcsetattr(0, TCSANOW, &t);
  const char ready[] = "READY";
  [[maybe_unused]] ssize_t w = write(1, ready, sizeof ready - 1);
  for (;;) {
    char c = 0;
    if (read(0, &c, 1) != 1 || c == 'Q') return 0;
    w = write(1, &c, 1);
  }
}

std::string self_path() {
  char buffer[4096];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// Types one key and waits for the first byte of its echo, then for the echo's end
// (`quiet_ms` without output); the latency in microseconds, or -1.
double type_key(PtyProgram& program, char key, int quiet_ms) {
  const std::size_t before = program.output().size();
  const auto sent = Clock::now();
  program.send(std::string_view(&key, 1));
  Clock::time_point first{};
  while (program.output().size() == before && Clock::now() - sent < std::chrono::seconds(2)) {
    if (program.read_some(50) > 0) first = Clock::now();
  }
  if (program.output().size() == before) return -1;
  if (quiet_ms > 0) program.settle(quiet_ms);
  return torgen::bench::micros(sent, first);
}

// Starts `binary` and brings it to the naming prompt, or with `form` to the entry form.
bool reach(PtyProgram& program, bool form) {
  if (!program.read_until_text("WHAT IS THE NAME FOR THIS QUESTION SET?", 5000)) return false;
  program.settle(100);
  if (form) {
    program.send("B\r");
    if (!program.read_until_text("QUESTION", 5000)) return false;
    program.settle(200);
  }
  return true;
}

// Runs strace attached to `pid` into `log` until stop() is called.
class Tracer {
 public:
  // With `summary`, strace -c: the calls counted, with the time spent in each.
  Tracer(pid_t pid, const std::string& log, bool summary = false) {
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      const std::string target = std::to_string(pid);
      execlp("strace", "strace", summary ? "-qc" : "-q", "-o", log.c_str(), "-p", target.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // attached
  }
  bool stop() {
    kill(pid_, SIGINT);
    int status = 0;
    waitpid(pid_, &status, 0);
    return !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
  }

 private:
  pid_t pid_ = -1;
};

// The system calls of an strace log, by name.
std::map<std::string, int> calls_by_name(const std::string& log) {
  std::map<std::string, int> calls;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t paren = line.find('(');
    if (paren == std::string::npos || line.find("resumed>") != std::string::npos || line[0] == '-' || line[0] == '+') {
      continue;
    }
    ++calls[line.substr(0, paren)];
  }
  return calls;
}

std::string per_key(const std::map<std::string, int>& calls, int keys) {
  std::string out;
  for (const auto& [name, count] : calls) {
    char item[64];
    std::snprintf(item, sizeof item, "%s%s %.2f", out.empty() ? "" : ", ", name.c_str(),
                  static_cast<double>(count) / keys);
    out += item;
  }
  return out.empty() ? "none" : out;
}

// System calls per key while `keys` letters are typed.
std::string syscalls_per_key(const std::string& binary, bool form, int keys) {
  const std::string dir = torgen::bench::make_temp_dir();
  std::string result = "not measured";
  {
    PtyProgram program({binary}, dir);
    if (reach(program, form)) {
      const std::string log = dir + "/keys.strace";
      Tracer tracer(program.pid(), log);
      int typed = 0;
      for (int i = 0; i < keys; ++i) {
        if (type_key(program, static_cast<char>('a' + i % 26), 5) >= 0) ++typed;
      }
      program.settle(50);
      if (tracer.stop() && typed > 0) result = per_key(calls_by_name(log), typed);
    }
  }
  std::filesystem::remove_all(dir);
  return result;
}

// Key-to-echo latencies of `keys` letters at the naming prompt (or in the raw loop).
std::vector<double> latencies(const std::string& binary, int keys) {
  std::vector<double> out;
  const std::string dir = torgen::bench::make_temp_dir();
  {
    const bool raw = binary == "--raw-echo";
    PtyProgram program(raw ? std::vector<std::string>{self_path(), "--raw-echo"} : std::vector<std::string>{binary},
                       dir);
    const bool ok = raw ? program.read_until_text("READY", 5000) : reach(program, false);
    program.settle(50);
    for (int i = 0; ok && i < keys; ++i) {
      const double us = type_key(program, static_cast<char>('a' + i % 26), 5);
      if (us >= 0) out.push_back(us);
      if (!raw && i % 25 == 24) {  // keep within the prompt's row: Esc blanks the line
        program.send("\x1b");
        program.settle(80);
      }
    }
  }
  std::filesystem::remove_all(dir);
  return out;
}

// A session of questions of about `bytes`, ending at the program-disk prompt.
std::string paste_text(std::size_t bytes, int& questions) {
  std::string in = "PASTE\r";
  questions = 0;
  while (in.size() < bytes) {
    const bool last = in.size() + 60 >= bytes;
    in += "QUESTION NUMBER " + std::to_string(questions) + " OF THE PASTE\rSECOND LINE\rA, B\ra\rGEN 1:1\rY\r";
    in += last ? "N\rN\r" : "Y\r";
    ++questions;
  }
  return in;
}

struct PasteRun {
  double wall_ms = -1;
  double user_ms = 0;
  double system_ms = 0;
  long reads = 0;     // read system calls (/proc/PID/io syscr), untraced
  long writes = 0;    // write system calls (syscw)
  long switches = 0;  // voluntary context switches: sleeps in poll (and fsync)
};

// A counter of /proc/PID/io or /proc/PID/status ("syscr:", "voluntary_ctxt_switches:").
long proc_counter(pid_t pid, const char* file, std::string_view name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(name, 0) == 0) return std::strtol(line.c_str() + name.size(), nullptr, 10);
  }
  return -1;
}

// Writes `text` into the program's pty as fast as it takes it, reading its output
// meanwhile, until `done` shows in the output; wall and CPU time.
// With `summary`, strace -c is attached for the paste and writes its table there.
PasteRun paste(const std::vector<std::string>& argv, const std::string& text, const std::string& dir,
               const std::string& summary = "") {
  PasteRun run;
  PtyProgram program(argv, dir);
  if (!program.read_until_text("WHAT IS THE NAME FOR THIS QUESTION SET?", 5000)) return run;
  program.settle(100);
  std::unique_ptr<Tracer> tracer;
  if (!summary.empty()) tracer = std::make_unique<Tracer>(program.pid(), summary, true);
  const long per_second = sysconf(_SC_CLK_TCK);
  const auto [user0, system0] = cpu_ticks(program.pid());
  const long reads0 = proc_counter(program.pid(), "io", "syscr:");
  const long writes0 = proc_counter(program.pid(), "io", "syscw:");
  const long switches0 = proc_counter(program.pid(), "status", "voluntary_ctxt_switches:");
  const auto start = Clock::now();
  std::size_t at = 0;
  const std::string done = "PLACE YOUR PROGRAM DISK";
  std::size_t looked = program.output().size();
  bool seen = false;
  while (!seen && Clock::now() - start < std::chrono::seconds(120)) {
    if (at < text.size()) {
      const std::size_t n = std::min<std::size_t>(text.size() - at, 1024);
      const ssize_t w = write(program.master_fd(), text.data() + at, n);
      if (w > 0) at += static_cast<std::size_t>(w);
    }
    program.read_some(at < text.size() ? 0 : 20);
    const std::size_t from = looked > done.size() ? looked - done.size() : 0;
    seen = program.output().find(done, from) != std::string::npos;
    looked = program.output().size();
  }
  if (tracer) tracer->stop();
  if (!seen) return run;
  run.wall_ms = torgen::bench::micros(start, Clock::now()) / 1000.0;
  const auto [user1, system1] = cpu_ticks(program.pid());
  run.reads = proc_counter(program.pid(), "io", "syscr:") - reads0;
  run.writes = proc_counter(program.pid(), "io", "syscw:") - writes0;
  run.switches = proc_counter(program.pid(), "status", "voluntary_ctxt_switches:") - switches0;
  run.user_ms = 1000.0 * static_cast<double>(user1 - user0) / static_cast<double>(per_second);
  run.system_ms = 1000.0 * static_cast<double>(system1 - system0) / static_cast<double>(per_second);
  return run;
}

double median(std::vector<double> v) { return torgen::bench::percentile(std::move(v), 0.5); }

}  // namespace

int main(int argc, char** argv) {
  int keys = 60;
  std::size_t paste_bytes = 200 * 1024;
  int rounds = 3;
  std::string only;
  std::vector<std::string> programs;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--raw-echo") return raw_echo();
    if (arg == "--keys" && i + 1 < argc) {
      keys = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--paste" && i + 1 < argc) {
      paste_bytes = static_cast<std::size_t>(std::max(1000, std::atoi(argv[++i])));
    } else if (arg == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else {
      programs.push_back(std::filesystem::absolute(arg).string());  // each runs in a directory of its own
    }
  }
  if (programs.empty()) programs.emplace_back(TORGEN_BINARY);

  if (only.empty() || only == "syscalls") {
  std::printf("System calls per typed key (strace attached, %d letters, each after the echo of the one before)\n",
              keys);
  for (const bool form : {false, true}) {
    for (const std::string& program : programs) {
      std::printf("  %-22s %-40s %s\n", form ? "graphics as characters" : "text mode", program.c_str(),
                  syscalls_per_key(program, form, keys).c_str());
      std::fflush(stdout);
    }
  }

  }
  if (only.empty() || only == "latency") {
  std::printf("\nKey-to-echo latency, text mode, %d keys x %d rounds (us)\n", keys, rounds);
  std::vector<std::string> echoers = programs;
  echoers.emplace_back("--raw-echo");
  std::map<std::string, std::vector<double>> samples;
  for (int r = 0; r < rounds; ++r) {
    for (const std::string& program : echoers) {
      const std::vector<double> l = latencies(program, keys);
      samples[program].insert(samples[program].end(), l.begin(), l.end());
    }
  }
  const double floor = median(samples["--raw-echo"]);
  for (const std::string& program : echoers) {
    const double m = median(samples[program]);
    std::printf("  %-40s median %7.1f  90th %7.1f  x%.2f of the raw loop\n",
                program == "--raw-echo" ? "raw read/write loop" : program.c_str(), m,
                torgen::bench::percentile(samples[program], 0.9), floor > 0 ? m / floor : 0.0);
  }

  }
  if (!only.empty() && only != "paste") return 0;
  int questions = 0;
  const std::string text = paste_text(paste_bytes, questions);
  std::printf("\nPaste of %zu bytes (%d questions) into the naming prompt, to the program-disk prompt; "
              "medians of %d rounds (ms)\n",
              text.size(), questions, rounds);
  std::map<std::string, std::vector<PasteRun>> runs;
  for (int r = 0; r < rounds; ++r) {
    for (const std::string& program : programs) {
      const std::string dir = torgen::bench::make_temp_dir();
      runs[program].push_back(paste({program}, text, dir));
      std::filesystem::remove_all(dir);
    }
  }
  for (const std::string& program : programs) {
    std::vector<double> wall, user, sys;
    for (const PasteRun& p : runs[program]) {
      wall.push_back(p.wall_ms);
      user.push_back(p.user_ms);
      sys.push_back(p.system_ms);
    }
    const PasteRun& last = runs[program].back();
    std::printf("  %-40s wall %7.0f  user %6.0f  system %6.0f   (last run: %ld reads, %ld writes, %ld sleeps)\n",
                program.c_str(), median(wall), median(user), median(sys), last.reads, last.writes, last.switches);
  }
  int traced_questions = 0;
  const std::string traced_text = paste_text(std::min<std::size_t>(paste_bytes, 20 * 1024), traced_questions);
  std::printf("\nA paste of %zu bytes (%d questions) under strace -c, one run each (tracing slows the program,\n"
              "so that every byte comes by itself and gets its own poll and echo: the calls per kind, not the\n"
              "untraced mix)\n",
              traced_text.size(), traced_questions);
  for (const std::string& program : programs) {
    const std::string dir = torgen::bench::make_temp_dir();
    const std::string summary = dir + "/summary";
    const PasteRun traced = paste({program}, traced_text, dir, summary);
    std::printf("  %s (under strace: wall %.0f ms)\n", program.c_str(), traced.wall_ms);
    std::ifstream in(summary);
    if (!in) std::printf("    (no summary from strace)\n");
    std::string line;
    int shown = 0;
    while (std::getline(in, line) && shown < 12) {
      std::printf("    %s\n", line.c_str());
      ++shown;
    }
    std::filesystem::remove_all(dir);
  }
  return 0;
}
