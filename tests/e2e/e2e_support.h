// Support for the end-to-end tests: a fresh working directory per test, torgen
// started in a pty there, the keys a host terminal sends, screen checks that read
// rows and pictures, and torgen run with redirected standard streams.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace torgen::e2e {

using namespace std::chrono_literals;
using test::PtyOptions;
using test::PtySession;
using test::VtermScreen;

// Keys as an xterm-compatible terminal sends them without any keyboard protocol.
namespace key {
inline constexpr std::string_view kEnter = "\r";
inline constexpr std::string_view kBackspace = "\x7f";
inline constexpr std::string_view kEsc = "\x1b";
inline constexpr std::string_view kLeft = "\x1b[D";
inline constexpr std::string_view kRight = "\x1b[C";
inline constexpr std::string_view kUp = "\x1b[A";
inline constexpr std::string_view kHome = "\x1b[H";
inline constexpr std::string_view kEnd = "\x1b[F";
inline constexpr std::string_view kIns = "\x1b[2~";
inline constexpr std::string_view kDel = "\x1b[3~";
inline constexpr std::string_view kF1 = "\x1bOP";
inline constexpr std::string_view kCtrlC = "\x03";
}  // namespace key

// The system's own texts, as the user sees them.
namespace text {
inline constexpr std::string_view kNamePrompt = "WHAT IS THE NAME FOR THIS QUESTION SET? ";
inline constexpr std::string_view kInstruction =
    "DO NOT ENTER AN EXTENSION!  THE FILE NAME WILL BE GIVEN A .DAT EXTENSION.";
inline constexpr std::string_view kBanner = "[   T O R M A L E N    Q U E S T I O N  G E N E R A T O R   ]";
inline constexpr std::string_view kConfirm = "IS THE ABOVE CORRECT (Y/N)? ";
inline constexpr std::string_view kReenter = "WOULD YOU LIKE TO RE-ENTER THE QUESTION (Y/N)? ";
inline constexpr std::string_view kAnotherQuestion = "WOULD YOU LIKE TO ENTER ANOTHER QUESTION (Y/N)? ";
inline constexpr std::string_view kAnotherSet = "WOULD YOU LIKE TO ENTER ANOTHER QUESTION SET (Y/N)? ";
inline constexpr std::string_view kBlankData =
    "YOU CANNOT ENTER BLANK DATA INTO FILE, PRESS ANY KEY TO RE-ENTER!";
inline constexpr std::string_view kDiskPrompt =
    "PLACE YOUR PROGRAM DISK BACK INTO DRIVE AND PRESS ANY KEY TO CONTINUE!";
inline constexpr std::string_view kDiskHint =
    "(DISREGARD IF YOU ARE USING A HARD DISK, JUST PRESS ANY KEY TO CONTINUE)";
inline constexpr std::string_view kWrongDisk =
    "YOU HAVE PLACED THE WRONG DISK INTO DRIVE, OR DISK HAS BEEN DAMAGED!";
inline constexpr std::string_view kPressAnyKey = "PRESS ANY KEY TO CONTINUE";
inline constexpr std::string_view kKeyPrompt = "Hit any key to return to system";
}  // namespace text

// A directory of its own under $TMPDIR (else /tmp), removed with everything in it at the end.
using test::TempDir;

// Whole-file helpers; read_file gives "" for a missing file.
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
void write_file(const std::string& path, std::string_view bytes, unsigned mode = 0644);
// The names in a directory, sorted.
std::vector<std::string> list_dir(const std::string& path);

// The stand-in quiz program NIVOR.EXE: a shell script that prints
// "NIVOR STARTED", records its arguments (one a line) in args.txt, the variable
// NIVOR_MARK in env.txt and the rest of its standard input in stdin.txt (or, with
// `read_one_line`, one line of it), then exits with status 7.
void write_stand_in_quiz_program(const TempDir& dir, bool read_one_line);

// The text of `row` from `column` on, `length` cells (to the end of the row when
// negative), as UTF-8, trailing blanks kept when a length is given.
std::string row_part(const VtermScreen& screen, int row, int column, int length = -1);
// Whether `text` stands at (row, column).
bool shows_at(const VtermScreen& screen, int row, int column, std::string_view text);
// Whether row `row` shows exactly `text` from `column` on and nothing after it.
bool row_is(const VtermScreen& screen, int row, int column, std::string_view text);

// Whether `line` is exactly the error report line for `message`:
// "<message> in line 0 of module TORGEN   at address SSSS:OOOO", upper-case hex digits.
bool is_report_line(std::string_view line, std::string_view message);

// The 25 rows of the screen as UTF-8, trailing blanks removed.
std::vector<std::string> screen_rows(const VtermScreen& screen);
// Whether the rows match; `diff` gets the rows that differ, expected beside seen.
bool rows_match(const std::vector<std::string>& expected, const std::vector<std::string>& seen, std::string* diff);

// Builds one expected screen row of 80 cells, each a UTF-8 character.
class RowPicture {
 public:
  RowPicture() : cells_(80, " ") {}
  // Puts the characters of `text` (UTF-8) from `column` on.
  RowPicture& put(int column, std::string_view text);
  // Puts `count` copies of the character `ch` (UTF-8) from `column` on.
  RowPicture& repeat(int column, int count, std::string_view ch);
  // The row, trailing blanks removed.
  std::string str() const;

 private:
  std::vector<std::string> cells_;
};

// torgen in a pty in its own fresh directory, with the helpers the tests use to drive it.
class TorgenTest : public ::testing::Test {
 protected:
  // Starts torgen (args after argv[0], extra environment) and waits for the naming
  // prompt; on a terminal that answers the kitty keyboard protocol's query when
  // `kitty_terminal_` is set, with its cursor in the shape `cursor_shape_found_`.
  PtySession& start(std::vector<std::string> args = {}, std::vector<std::string> env = {});
  PtySession& session() { return *session_; }
  const VtermScreen& screen() { return session_->screen(); }

  // Sends keys as typed.
  void type(std::string_view keys) { session_->send(keys); }
  // Sends a lone Esc and waits past the time in which it could start a sequence.
  void type_esc();
  // Waits until `done` holds; fails the test with the screen when it does not.
  void wait(const std::function<bool(const VtermScreen&)>& done, std::string_view what,
            std::chrono::milliseconds timeout = 5s);
  // Waits until (row, column) shows `text` and the cursor stands at (cursor_row, cursor_column).
  void wait_at(int row, int column, std::string_view text, int cursor_row, int cursor_column);
  void wait_cursor(int row, int column);
  // Types a name at the naming prompt and waits for the entry form.
  void name_set(std::string_view name);
  // Types the five fields of one question and waits for the confirmation prompt.
  void enter_question(std::string_view line1, std::string_view line2, std::string_view choices,
                      std::string_view answer, std::string_view verse);
  // Answers the prompt shown on row 23 at `prompt_column` (its "? " included).
  void answer_row23(std::string_view reply);
  // Waits for the prompt text on row 23 from `column`, the cursor behind it.
  void wait_prompt23(int column, std::string_view prompt);
  // From a confirmed last question: "N" to another question and to another set, then
  // waits for the disk prompt.
  void finish_to_disk_prompt();

  // Presses `key` until torgen ends (the key prompt drops keys typed before its pause
  // is over); its exit status, or -1 when it does not end.
  int press_until_exit(std::string_view key = "x");
  // The terminal is as it was before torgen started: the normal screen, the cursor
  // shown, termios untouched.
  void expect_terminal_as_found();

  // What `stty -a` shows for a pty nobody has touched.
  static const std::string& untouched_termios();

  TempDir dir_;
  std::unique_ptr<PtySession> session_;
  bool kitty_terminal_ = false;
  int cursor_shape_found_ = -1;  // DECSCUSR Ps of the terminal's cursor at start; -1: the emulator's own
  PtyOptions::Graphics graphics_ = PtyOptions::Graphics::kNone;  // the graphics the terminal claims
  bool latin1_terminal_ = false;  // the terminal's character set is ISO 8859-1, not UTF-8
  std::vector<std::pair<std::string, std::string>> replies_;  // further replies (PtyOptions::replies)
  long long foreground_ = -1;     // the terminal's own colours it tells (0xRRGGBB); -1 not told
  long long background_ = -1;
};

// torgen run with standard input from a file or a pipe and standard output (and
// standard error) into a pipe, in `dir`.
struct RedirectedRun {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal
};
enum class InputKind { kFile, kPipe };
// What the child gets besides its streams.
struct ChildSetup {
  std::string working_directory;   // empty: the run's directory
  long long file_size_limit = -1;  // RLIMIT_FSIZE in bytes; -1: as inherited
  std::string program;             // empty: torgen
};
// How an input kind shows in test listings and failure messages.
inline void PrintTo(InputKind kind, std::ostream* os) { *os << (kind == InputKind::kFile ? "file" : "pipe"); }
RedirectedRun run_redirected(const TempDir& dir, std::string_view input, InputKind kind,
                             std::vector<std::string> args = {}, std::vector<std::string> env = {},
                             const ChildSetup& setup = {});

}  // namespace torgen::e2e
