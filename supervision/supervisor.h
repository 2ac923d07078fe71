// Supervision of a run: the error trap, the error report and the take-down that
// ends every run.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "console/console.h"
#include "qset/qset_file.h"
#include "screen/screen.h"
#include "errors/error.h"

namespace torgen {

// The place in the flow from which a failing operation was called: a segment that is
// the same for the whole flow and an offset for each call site.
struct ErrorLocation {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

// The bytes of the error report for `error` raised at `location`: CR LF, the text,
// " in line 0 of module TORGEN   at address SSSS:OOOO", CR LF.
std::string format_error_report(const RuntimeError& error, ErrorLocation location);

// The supervision state of the run and the operations on it: the trap decision for a
// raised error, resume, the error report and terminate_program.
class Supervisor {
 public:
  Supervisor(Screen& screen, Console& console, QsetWriter& files);

  // The trap state.
  std::optional<int> trap_label;
  bool handler_active = false;
  std::uint16_t error_number = 0;
  std::uint16_t error_line = 0;
  ErrorLocation error_location;
  bool terminating = false;

  // The short fixed pause between "Hit any key to return to system" and the key
  // wait; sleeps (never spins). Tests replace it to see it run in its place.
  std::function<void()> key_prompt_pause;

  // Registers `label` as the trap (or removes it with nothing). Removing it while an
  // error is being handled raises that error again, which then ends the run.
  void set_error_trap(std::optional<int> label);
  // Ends handling of the current error; returns `label`, where the flow goes on.
  // Raises 20 when no error is being handled.
  int resume_at(int label);
  // Takes a raised error: the trap label to continue at, or nothing when the error
  // is to be reported (the caller then calls report_and_terminate).
  std::optional<int> take_error(const RuntimeError& error, ErrorLocation location);
  // Prints the error report and runs terminate_program. Returns the exit status (1).
  int report_and_terminate(const RuntimeError& error, ErrorLocation location);
  // The end-of-program step after the flow's last line: raises 19 while an error is
  // being handled, else terminate_program without an error.
  int end_program();
  // The end of every run: files closed, the key prompt after an error or break on an
  // interactive console, the start-up screen back, the console released. Returns the
  // exit status: 1 when an error report was printed, else 130 after a break, else 1
  // after a failed start of the quiz program, else 0.
  int terminate_program(bool after_break = false);
  // The take-down before a program hand-off: the same steps as terminate_program,
  // with the key prompt only while an error is being handled, and no exit.
  void take_down_for_handoff();

  // A question that could not be stored: when the run then ends with the error
  // report, it is written to standard error after the take-down, below the report on
  // the normal screen: one line naming `file`, then `line`, the record exactly as its
  // line in the file would have been.
  void give_back_on_report(std::string_view file, std::string_view line);
  // A start of the quiz program failed (the wrong-disk message): a run that ends
  // without the hand-off from here on has not done its job, and exits with 1 (130
  // after a break) instead of 0; `why`, the line that says what was wrong (never
  // empty), goes to standard error after the take-down.
  void note_failed_start(std::string why) { failed_start_line_ = std::move(why); }

 private:
  void take_down(bool after_break, bool handoff);
  void key_prompt();
  void write_report(const RuntimeError& error);

  Screen& screen_;
  Console& console_;
  QsetWriter& files_;
  bool fatal_reported_ = false;  // a fatal condition (no number) is being reported
  bool reported_ = false;        // an error report has been printed
  std::string last_message_;     // the report or "*Break*", shown again on the main screen
  std::string given_back_;       // an unsaved question, for standard error after a report
  std::string failed_start_line_;  // why the last start of the quiz program failed, if one did
};

}  // namespace torgen
