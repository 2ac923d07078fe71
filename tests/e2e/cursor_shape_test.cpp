// The real torgen on a terminal whose cursor is a blinking bar: line entry shows its
// own cursor, and every end gives the bar back: a break with its key prompt, SIGTERM,
// and the hand-off to the quiz program.
#include <signal.h>
#include <vterm.h>

#include "e2e/e2e_support.h"

namespace torgen::e2e {
namespace {

class CursorShape : public TorgenTest {
 protected:
  CursorShape() { cursor_shape_found_ = 5; }  // DECSCUSR 5: blinking bar

  // torgen's own cursor at the naming prompt: a blinking underline.
  void wait_own_cursor() {
    wait([](const VtermScreen& s) { return s.cursor_visible() && s.cursor_shape() == VTERM_PROP_CURSORSHAPE_UNDERLINE; },
         "torgen's underline cursor");
  }
  // The main screen is back with the cursor as the user had it.
  void expect_bar_back() {
    session().settle();
    EXPECT_FALSE(screen().alt_screen());
    EXPECT_TRUE(screen().cursor_visible());
    EXPECT_EQ(screen().cursor_shape(), VTERM_PROP_CURSORSHAPE_BAR_LEFT);
    EXPECT_TRUE(screen().cursor_blink());
  }
};

TEST_F(CursorShape, BreakAndItsKeyPromptGiveTheBarBack) {
  start();
  wait_own_cursor();
  type(key::kCtrlC);
  wait([](const VtermScreen& s) { return shows_at(s, 11, 1, text::kKeyPrompt); }, "the key prompt");
  int status = -1;
  for (int tries = 0; tries < 25 && status < 0; ++tries) {  // keys before the prompt's pause are dropped
    type("x");
    status = session().wait_exit(200ms);
  }
  EXPECT_EQ(status, 130);
  expect_bar_back();
}

TEST_F(CursorShape, SigtermGivesTheBarBack) {
  start();
  wait_own_cursor();
  session().signal(SIGTERM);
  EXPECT_EQ(session().wait_exit(), 128 + SIGTERM);
  expect_bar_back();
}

TEST_F(CursorShape, HandOffGivesTheBarBackToTheQuizProgram) {
  write_stand_in_quiz_program(dir_, /*read_one_line=*/true);
  start();
  name_set("QUIZ");
  enter_question("ONE", "", "", "", "");
  answer_row23("Y");
  finish_to_disk_prompt();
  type("K");
  wait([](const VtermScreen& s) { return s.text().find("NIVOR STARTED") != std::string::npos; }, "the quiz program",
       10s);
  expect_bar_back();
  type("done\r");
  EXPECT_EQ(session().wait_exit(), 7);
}

}  // namespace
}  // namespace torgen::e2e
