// Supervision of a run: the error trap, the error report and the take-down that
// ends every run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "console/console.h"
#include "qset/qset_file.h"
#include "screen/screen.h"
#include "supervision/error.h"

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

  // Registers `label` as the trap (or removes it with nothing).
  void set_error_trap(std::optional<int> label);
  // Ends handling of the current error; returns `label`, where the flow goes on.
  // Raises 20 when no error is being handled.
  int resume_at(int label);
  // Takes a raised error: the trap label to continue at, or nothing when the error
  // is to be reported (the caller then calls report_and_terminate).
  std::optional<int> take_error(const RuntimeError& error, ErrorLocation location);
  // Prints the error report and runs terminate_program. Returns the exit status.
  int report_and_terminate(const RuntimeError& error, ErrorLocation location);
  // The end of every run: files closed, the key prompt after an error or break on an
  // interactive console, the start-up screen back, the console released. Returns the
  // exit status (0).
  int terminate_program(bool after_break = false);

 private:
  Screen& screen_;
  Console& console_;
  QsetWriter& files_;
  std::string last_message_;  // the report or "*Break*", shown again on the main screen
};

}  // namespace torgen
