// The error trap, the error report and terminate_program.
//
// A raised error reaches the flow's driver, which asks take_error whether the trap
// takes it. An error the trap does not take is reported at the cursor as plain
// console text, then the run ends through the take-down: files closed, the key prompt
// after an error or a break when both streams are the console, the start-up screen
// back, the terminal given back as found. The exit status tells a script how the run
// ended: 1 after an error report, 130 after "*Break*", 1 when the quiz program was to
// be started and could not be, 0 otherwise.
//
// A question confirmed but not stored is not lost with the run: after the report and
// the take-down it is written to standard error as the line it would have been. A
// run that ends after a failed start of the quiz program says there why it failed.
#include "supervision/supervisor.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace torgen {

namespace {

constexpr std::string_view kModuleName = "TORGEN  ";  // always 8 characters
constexpr std::string_view kKeyPrompt = "Hit any key to return to system";
constexpr std::string_view kBreakMessage = "*Break*\r\n";
constexpr std::string_view kNotStored = "This question was not stored in ";
constexpr auto kKeyPromptPause = std::chrono::milliseconds(100);
constexpr int kStatusAfterError = 1;
constexpr int kStatusAfterBreak = 130;  // as a shell reports an end by SIGINT

}  // namespace

std::string format_error_report(const RuntimeError& error, ErrorLocation location) {
  std::string report = "\r\n";
  report += error.is_fatal ? fatal_text(error.fatal) : error_text(error.number);
  report += " in ";
  report += "line ";
  report += "0";
  report += " of ";
  report += "module ";
  report += kModuleName;
  report += " at address ";
  char address[10];
  std::snprintf(address, sizeof address, "%04X:%04X", static_cast<unsigned>(location.segment),
                static_cast<unsigned>(location.offset));
  report += address;
  report += "\r\n";
  return report;
}

Supervisor::Supervisor(Screen& screen, Console& console, QsetWriter& files)
    : key_prompt_pause([] { std::this_thread::sleep_for(kKeyPromptPause); }),
      screen_(screen),
      console_(console),
      files_(files) {}

void Supervisor::set_error_trap(std::optional<int> label) {
  trap_label = label;
  if (!label && handler_active) raise_error(error_number);
}

int Supervisor::resume_at(int label) {
  if (!handler_active) raise_error(err::kResumeWithoutError);
  error_number = 0;
  handler_active = false;
  return label;
}

std::optional<int> Supervisor::take_error(const RuntimeError& error, ErrorLocation location) {
  error_number = static_cast<std::uint16_t>(error.is_fatal ? 0 : error.number);
  error_location = location;
  if (trap_label && !handler_active && !error.is_fatal && !terminating) {
    handler_active = true;
    error_line = 0;
    return trap_label;
  }
  return std::nullopt;
}

int Supervisor::report_and_terminate(const RuntimeError& error, ErrorLocation location) {
  error_location = location;
  write_report(error);
  return terminate_program();
}

int Supervisor::end_program() {
  if (handler_active) raise_error(err::kNoResume);
  error_number = 0;
  return terminate_program();
}

int Supervisor::terminate_program(bool after_break) {
  if (after_break) last_message_ += kBreakMessage;
  take_down(after_break, /*handoff=*/false);
  // Giving the terminal back leaves its alternate screen, which hides what torgen
  // drew; the reason the run ended is written again on the main screen.
  if (!last_message_.empty() && console_.output_is_console()) console_.write_plain(last_message_);
  if (reported_ && !given_back_.empty()) console_.write_error(given_back_);
  if (!failed_start_line_.empty()) console_.write_error(failed_start_line_);
  if (reported_) return kStatusAfterError;
  if (after_break) return kStatusAfterBreak;
  return failed_start_line_.empty() ? 0 : kStatusAfterError;
}

void Supervisor::give_back_on_report(std::string_view file, std::string_view line) {
  given_back_ = kNotStored;
  given_back_ += file;
  given_back_ += ":\n";
  given_back_ += line;
}

void Supervisor::take_down_for_handoff() { take_down(/*after_break=*/false, /*handoff=*/true); }

// The steps of the take-down, in order. An error raised on the way is reported like
// any untrapped error and the take-down starts again; the file whose close failed is
// already released, so the second pass does not meet it.
void Supervisor::take_down(bool after_break, bool handoff) {
  for (;;) {
    try {
      terminating = true;
      files_.close_file();
      const bool ended_by_error = handoff ? handler_active : (error_number != 0 || fatal_reported_ || after_break);
      if (ended_by_error && console_.input_is_console() && console_.output_is_console()) key_prompt();
      screen_.restore_start_screen();
      console_.present();
      if (handoff) {
        console_.release_for_handoff();
      } else {
        console_.release();
      }
      return;
    } catch (const RuntimeError& error) {
      write_report(error);
    }
  }
}

// "Hit any key to return to system", a short pause, the type-ahead dropped, then one
// key taken without echo.
void Supervisor::key_prompt() {
  screen_.console_write("\r\n");
  screen_.console_write(kKeyPrompt);
  console_.present();
  key_prompt_pause();
  console_.discard_typeahead();
  for (;;) {
    const std::optional<KeyEvent> key = console_.take_key(Console::Wait::kBriefly);
    if (key && key->kind != KeyEvent::Kind::kDropped) break;
  }
  screen_.console_write("\r\n");
}

// Records the error and writes its report at the cursor.
void Supervisor::write_report(const RuntimeError& error) {
  reported_ = true;
  error_number = static_cast<std::uint16_t>(error.is_fatal ? 0 : error.number);
  if (error.is_fatal) fatal_reported_ = true;
  const std::string report = format_error_report(error, error_location);
  screen_.console_write(report);
  last_message_ += report;
}

}  // namespace torgen
