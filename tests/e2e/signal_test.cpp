// Every signal whose default action ends the process gives the terminal back before
// torgen dies by it: settings as found, the main screen, the keyboard protocol
// popped, the cursor shown. A signal found ignored stays ignored, and the quiz
// program gets the dispositions and the mask that torgen found.
#include <signal.h>

#include <string.h>

#include "e2e/e2e_support.h"

namespace torgen::e2e {
namespace {

// Sanitizers catch the fault signals themselves; these runs see torgen's own handling.
const std::string kNoSanitizerSignals =
    "ASAN_OPTIONS=detect_leaks=1:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";

// The number of times `needle` occurs in `text`.
std::size_t occurrences(const std::string& text, std::string_view needle) {
  std::size_t count = 0;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

// Every catchable signal whose default action ends the process, but SIGINT (the
// break key) and SIGXFSZ (ignored during the run: a write past the file size limit
// fails instead).
std::vector<int> terminating_signals() {
  std::vector<int> signals = {SIGHUP,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE,  SIGUSR1,
                              SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,   SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM,
                              SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
  for (int signo = SIGRTMIN; signo <= SIGRTMAX; ++signo) signals.push_back(signo);
  return signals;
}

// A signal's name for test listings: SIGUSR1, SIGRTMIN+3.
std::string signal_name(int signo) {
  if (signo >= SIGRTMIN && signo <= SIGRTMAX) return "SIGRTMIN" + std::to_string(signo - SIGRTMIN);
  const char* abbrev = sigabbrev_np(signo);
  return std::string("SIG") + (abbrev != nullptr ? abbrev : std::to_string(signo).c_str());
}

class SignalDeath : public TorgenTest, public testing::WithParamInterface<int> {
 protected:
  SignalDeath() { kitty_terminal_ = true; }
};

TEST_P(SignalDeath, GivesTheTerminalBackThenDiesByTheSignal) {
  const int signo = GetParam();
  start({}, {kNoSanitizerSignals});
  name_set("SIG");
  type("TYPED");
  wait_at(5, 4, "TYPED", 5, 9);
  session().signal(signo);
  EXPECT_GE(session().wait_exit(10s), 0) << "torgen did not end";
  EXPECT_EQ(session().term_signal(), signo);
  session().settle();
  EXPECT_FALSE(screen().alt_screen());
  EXPECT_TRUE(screen().cursor_visible());
  EXPECT_EQ(session().termios_snapshot(), untouched_termios());
  const std::string& out = session().raw_output();
  EXPECT_EQ(occurrences(out, "\x1b[>1u"), 1u);
  EXPECT_EQ(occurrences(out, "\x1b[<u"), 1u) << "the keyboard protocol was not popped";
  EXPECT_LT(out.rfind("\x1b[<u"), out.rfind("\x1b[?1049l"));
  EXPECT_TRUE(list_dir(dir_.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(Every, SignalDeath, testing::ValuesIn(terminating_signals()),
                         [](const testing::TestParamInfo<int>& p) { return signal_name(p.param); });

class FoundDispositions : public TorgenTest {
 protected:
  // Runs `program` through a shell that ignores SIGUSR1 and SIGALRM first.
  void start_ignoring(const std::string& program) {
    PtyOptions options;
    options.working_directory = dir_.path();
    options.args = {"-c", "trap '' USR1 ALRM; exec " + program};
    session_ = std::make_unique<PtySession>("/bin/sh", options);
  }
  // A stand-in quiz program that records its ignored and blocked signals. The shell
  // reads its own status itself: a child reading it could catch the shell with every
  // signal blocked for a moment while it starts that child.
  void write_signal_recording_quiz_program() {
    write_file(dir_.file("NIVOR.EXE"),
               "#!/bin/sh\n"
               "while IFS= read -r line; do\n"
               "  case $line in SigIgn*|SigBlk*) printf '%s\\n' \"$line\";; esac\n"
               "done < /proc/$$/status > \"$1\"\n"
               "printf 'NIVOR STARTED\\n'\nexit 7\n",
               0755);
  }
};

TEST_F(FoundDispositions, SignalsFoundIgnoredStayIgnoredAndTheQuizProgramGetsThemAsFound) {
  write_signal_recording_quiz_program();
  start_ignoring("./NIVOR.EXE direct.txt");
  ASSERT_EQ(session().wait_exit(5s), 7);

  start_ignoring(std::string(TORGEN_BINARY) + " handed.txt");
  wait_at(10, 10, text::kNamePrompt, 10, 50);
  session().signal(SIGUSR1);
  session().signal(SIGALRM);
  name_set("SIG");  // still running, still taking keys
  enter_question("Q", "", "", "", "");
  answer_row23("Y");
  finish_to_disk_prompt();
  type("K");
  ASSERT_EQ(session().wait_exit(10s), 7);
  const std::string direct = read_file(dir_.file("direct.txt"));
  EXPECT_NE(direct.find("SigIgn"), std::string::npos) << direct;
  EXPECT_EQ(read_file(dir_.file("handed.txt")), direct);
}

}  // namespace
}  // namespace torgen::e2e
