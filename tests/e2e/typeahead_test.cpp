// Keys typed ahead on a terminal are never lost: those typed after the key that
// starts the quiz program reach the quiz program, and an Enter typed before torgen
// took the terminal (while it was still in its normal mode, which makes Enter a line
// feed) is an Enter.
#include <cstdio>

#include "e2e/e2e_support.h"

namespace torgen::e2e {
namespace {

class TypeAhead : public TorgenTest {
 protected:
  // A stand-in quiz program that keeps the first `count` bytes of its input, as they
  // come, in stdin.txt, then exits with status 7.
  void write_byte_keeping_quiz_program(int count) {
    write_file(dir_.file("NIVOR.EXE"),
               "#!/bin/sh\nprintf 'NIVOR STARTED\\n'\nhead -c " + std::to_string(count) + " > stdin.txt\nexit 7\n",
               0755);
  }
  // Starts torgen with `keys` typed into the pty while it is still in its normal mode.
  void start_typed_ahead(const std::string& keys) {
    PtyOptions options;
    options.working_directory = dir_.path();
    options.typed_before_start = keys;
    session_ = std::make_unique<PtySession>(TORGEN_BINARY, options);
  }
  void reach_disk_prompt() {
    name_set("TA");
    enter_question("Q", "", "", "", "");
    answer_row23("Y");
    finish_to_disk_prompt();
  }
};

// The start key and what follows it in one write: torgen takes the one key and
// leaves the rest in the terminal for the quiz program.
TEST_F(TypeAhead, KeysAfterTheStartKeyReachTheQuizProgram) {
  for (const bool kitty : {false, true}) {
    SCOPED_TRACE(kitty ? "kitty terminal" : "legacy terminal");
    kitty_terminal_ = kitty;
    write_byte_keeping_quiz_program(5);
    start();
    reach_disk_prompt();
    type("kREST\r");
    EXPECT_EQ(session().wait_exit(10s), 7) << screen().text();
    EXPECT_EQ(read_file(dir_.file("stdin.txt")), "REST\r");
    EXPECT_EQ(session().termios_snapshot(), untouched_termios());
    session_.reset();
    std::remove(dir_.file("TA.DAT").c_str());
  }
}

// The same when the start key comes at the end of the last answer's keys.
TEST_F(TypeAhead, KeysAfterTheStartKeyTypedWithTheLastAnswerReachTheQuizProgram) {
  write_byte_keeping_quiz_program(5);
  start();
  name_set("TA");
  enter_question("Q", "", "", "", "");
  answer_row23("Y");
  wait_prompt23(18, text::kAnotherQuestion);
  type("N\rN\rkREST\r");
  EXPECT_EQ(session().wait_exit(10s), 7) << screen().text();
  EXPECT_EQ(read_file(dir_.file("stdin.txt")), "REST\r");
}

// A line typed while the terminal was still in its normal mode: its Enter arrived as
// a line feed and names the set.
TEST_F(TypeAhead, AnEnterTypedBeforeTheStartIsAnEnter) {
  start_typed_ahead("QUIZ\r");
  wait_at(1, 4, text::kBanner, 5, 4);
  enter_question("Q", "", "", "", "");
  answer_row23("Y");
  wait_prompt23(18, text::kAnotherQuestion);
  EXPECT_EQ(read_file(dir_.file("QUIZ.DAT")), "\"Q\",\"\",\"\",\"\",\"\"\r\n");
}

// The normal mode's end-of-file key (Ctrl+D) typed before the start ended a line
// there; it is no key for torgen: no bell, the text before it stays.
TEST_F(TypeAhead, AnEndOfFileKeyTypedBeforeTheStartIsNoKey) {
  start_typed_ahead("AB\x04");
  wait_at(10, 50, "AB", 10, 52);
  type("\r");
  wait_at(1, 4, text::kBanner, 5, 4);
  EXPECT_EQ(screen().bells(), 0);
}

// Only what was waiting at the start: a line feed typed later is Ctrl+J, which does
// nothing in the line.
TEST_F(TypeAhead, ALineFeedTypedLaterDoesNothing) {
  start_typed_ahead("QU");
  wait_at(10, 50, "QU", 10, 52);
  type("IZ\n");
  wait_at(10, 50, "QUIZ", 10, 54);
  type("\r");
  wait_at(1, 4, text::kBanner, 5, 4);
}

}  // namespace
}  // namespace torgen::e2e
