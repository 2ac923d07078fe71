// Start-up benchmark: time from fork and exec of a program in a fresh 80 x 25 pty to
// its first frame (the first output that holds its first screen's text), and its
// peak RSS (wait4's ru_maxrss, and VmHWM from /proc while the first screen shows).
// torgen beside whiptail and dialog showing a message box, and /bin/echo as the
// floor of the measurement itself.
//
// Usage: startup [runs]   (default 30 runs of each program)
#include <filesystem>
#include <iostream>
#include <map>

#include "bench_pty.h"

namespace {

using torgen::bench::Clock;
using torgen::bench::PtyProgram;

// One program to measure: its command line, the text of its first screen, and the
// keys that end it (empty: SIGTERM).
struct Subject {
  std::string label;
  std::vector<std::string> argv;
  std::string first_screen_text;
  std::string quit_keys;
};

struct Sample {
  double first_byte_ms = 0;
  double first_frame_ms = 0;
  double maxrss_kb = 0;
  double hwm_kb = 0;
  bool ok = false;
};

// Runs `subject` once in a fresh pty.
Sample run_once(const Subject& subject, const std::string& dir) {
  Sample sample;
  PtyProgram program(subject.argv, dir);
  Clock::time_point frame;
  sample.ok = program.read_until_text(subject.first_screen_text, 5000, &frame);
  sample.first_frame_ms = torgen::bench::micros(program.started(), frame) / 1000.0;
  sample.first_byte_ms = torgen::bench::micros(program.started(), program.first_byte()) / 1000.0;
  sample.hwm_kb = static_cast<double>(program.vm_hwm_kb());
  program.settle(20);
  if (subject.quit_keys.empty()) {
    kill(program.pid(), SIGTERM);
  } else {
    program.send(subject.quit_keys);
  }
  const rusage usage = program.wait_end(5000);
  sample.maxrss_kb = static_cast<double>(usage.ru_maxrss);
  return sample;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  const std::vector<Subject> subjects = {
      {"torgen", {TORGEN_BINARY}, "WHAT IS THE NAME FOR THIS QUESTION SET?", ""},
      {"whiptail --msgbox", {"/usr/bin/whiptail", "--msgbox", "hi", "8", "20"}, "hi", "\r"},
      {"dialog --msgbox", {"/usr/bin/dialog", "--msgbox", "hi", "8", "20"}, "hi", "\r"},
      {"/bin/echo (floor)", {"/bin/echo", "hi"}, "hi", ""},
  };
  const std::string dir = torgen::bench::make_temp_dir();

  std::printf("Start-up in an 80 x 25 pty, %d runs each (medians; min in brackets)\n\n", runs);
  std::printf("%-20s %18s %18s %14s %14s\n", "program", "first byte (ms)", "first frame (ms)", "ru_maxrss (kB)",
              "VmHWM (kB)");
  for (const Subject& subject : subjects) {
    if (access(subject.argv[0].c_str(), X_OK) != 0) {
      std::printf("%-20s not installed\n", subject.label.c_str());
      continue;
    }
    std::vector<double> first_byte, first_frame, maxrss, hwm;
    int failures = 0;
    for (int i = 0; i < runs; ++i) {
      const Sample s = run_once(subject, dir);
      if (!s.ok) {
        ++failures;
        continue;
      }
      first_byte.push_back(s.first_byte_ms);
      first_frame.push_back(s.first_frame_ms);
      maxrss.push_back(s.maxrss_kb);
      if (s.hwm_kb > 0) hwm.push_back(s.hwm_kb);
    }
    using torgen::bench::percentile;
    char byte_cell[40], frame_cell[40];
    std::snprintf(byte_cell, sizeof byte_cell, "%.2f [%.2f]", percentile(first_byte, 0.5),
                  first_byte.empty() ? 0.0 : *std::min_element(first_byte.begin(), first_byte.end()));
    std::snprintf(frame_cell, sizeof frame_cell, "%.2f [%.2f]", percentile(first_frame, 0.5),
                  first_frame.empty() ? 0.0 : *std::min_element(first_frame.begin(), first_frame.end()));
    std::printf("%-20s %18s %18s %14.0f %14.0f", subject.label.c_str(), byte_cell, frame_cell,
                percentile(maxrss, 0.5), percentile(hwm, 0.5));
    if (failures > 0) std::printf("   (%d runs showed no first screen)", failures);
    std::printf("\n");
  }
  std::printf(
      "\nfirst frame: until the output holds the first screen's text; the terminal answers the\n"
      "device-attributes query (CSI c) at once, as a local terminal does. VmHWM is read while the\n"
      "first screen shows (for /bin/echo after it ended, so none).\n");
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}
