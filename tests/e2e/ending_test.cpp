// The ways a run of the real torgen ends in a pty other than the hand-off: a break,
// an error report, and signals; each gives the terminal back as it was found.
#include <signal.h>

#include <thread>

#include "e2e/e2e_support.h"

namespace torgen::e2e {
namespace {

class Ending : public TorgenTest {
 protected:
  // The terminal is as it was before torgen started.
  void expect_terminal_as_found() {
    session().settle();
    EXPECT_FALSE(screen().alt_screen());
    EXPECT_TRUE(screen().cursor_visible());
    EXPECT_EQ(session().termios_snapshot(), untouched_termios());
  }
  void reach_form_and_type(std::string_view typed) {
    name_set("BRK");
    type(typed);
    wait_at(5, 4, typed, 5, 4 + static_cast<int>(typed.size()));
  }
};

// Where the break comes: typing the name in the text mode, or a question line in the
// graphics mode; the row and column of the typed text.
struct BreakCase {
  const char* name;
  bool on_form;
  int row;
  int column;
};

// How a case shows in test listings and failure messages.
[[maybe_unused]] void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }

class BreakEnding : public Ending, public testing::WithParamInterface<BreakCase> {};

TEST_P(BreakEnding, CtrlCEndsTheRunWithBreakAndTheKeyPrompt) {
  const BreakCase& c = GetParam();
  start();
  if (c.on_form) {
    reach_form_and_type("PART");
  } else {
    type("PART");
    wait_at(10, 50, "PART", 10, 54);
  }
  type(key::kCtrlC);
  wait([&](const VtermScreen& s) { return shows_at(s, c.row + 1, 1, text::kKeyPrompt); }, "the key prompt");
  EXPECT_TRUE(shows_at(screen(), c.row, c.column, "PART*Break*")) << screen().text();
  EXPECT_TRUE(screen().alt_screen());
  EXPECT_EQ(press_until_exit(), 0);
  expect_terminal_as_found();
  EXPECT_NE(screen().text().find("*Break*"), std::string::npos) << screen().text();
  EXPECT_TRUE(list_dir(dir_.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Where, BreakEnding,
                         testing::Values(BreakCase{"TypingTheName", false, 10, 50},
                                         BreakCase{"TypingAQuestion", true, 5, 4}),
                         [](const testing::TestParamInfo<BreakCase>& p) { return std::string(p.param.name); });

TEST_F(Ending, BadSetNameEndsWithTheErrorReportAndTheKeyPrompt) {
  start();
  name_set("A.B");
  enter_question("Q", "", "", "", "");
  answer_row23("Y");
  int report_row = 0;
  wait([&](const VtermScreen& s) {
    for (int row = 1; row <= 23; ++row) {
      if (is_report_line(s.row_text(row), "Bad file name") && shows_at(s, row + 2, 1, text::kKeyPrompt)) {
        report_row = row;
        return true;
      }
    }
    return false;
  }, "the error report and, one row further down, the key prompt");
  EXPECT_GT(report_row, 0);
  EXPECT_EQ(press_until_exit(), 0);
  expect_terminal_as_found();
  EXPECT_NE(screen().text().find("Bad file name in line 0 of module TORGEN   at address "), std::string::npos)
      << screen().text();
  EXPECT_TRUE(list_dir(dir_.path()).empty());
}

// A signal that ends torgen, and where it comes.
struct SignalCase {
  const char* name;
  int signo;
  bool on_form;
};

// How a case shows in test listings and failure messages.
[[maybe_unused]] void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class SignalEnding : public Ending, public testing::WithParamInterface<SignalCase> {};

TEST_P(SignalEnding, TerminalIsGivenBackAsFound) {
  const SignalCase& c = GetParam();
  start();
  if (c.on_form) reach_form_and_type("SIG");
  session().signal(c.signo);
  const int status = session().wait_exit(5s);
  EXPECT_GE(status, 0) << "torgen did not end";
  expect_terminal_as_found();
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalEnding,
                         testing::Values(SignalCase{"TermWhileNaming", SIGTERM, false},
                                         SignalCase{"TermOnTheForm", SIGTERM, true},
                                         SignalCase{"HangupWhileNaming", SIGHUP, false},
                                         SignalCase{"HangupOnTheForm", SIGHUP, true}),
                         [](const testing::TestParamInfo<SignalCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace torgen::e2e
