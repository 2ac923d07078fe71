// Real keys into kitty, with the kitty keyboard protocol that torgen turns on there:
// Pause holds the run until the next key (which it swallows), Ctrl+Pause breaks the
// run with "*Break*" and the key prompt, and Esc blanks the line at once even when
// the next key follows straight away.
#include "realterm/realterm_test.h"

namespace torgen::realterm {
namespace {

class KittyKeys : public RealTermTest {
 protected:
  void SetUp() override { open(TerminalKind::kKitty); }
};

TEST_F(KittyKeys, PauseHoldsTheRunAndTheKeyThatEndsItIsSwallowed) {
  drive({{"AB"}, {"D", false, /*paused_first=*/true}});
}

TEST_F(KittyKeys, CtrlPauseBreaksWithTheKeyPrompt) {
  drive({{"PART"}, {"", /*ctrl_break=*/true}});
  EXPECT_EQ(press_until_end('x'), 130);  // ended by the break
  EXPECT_EQ(terminal().file("stty.after"), terminal().file("stty.before"));
}

TEST_F(KittyKeys, EscBlanksTheLineAtOnce) {
  // Esc and the next key in one go: a legacy terminal's ESC X would be Alt+X.
  drive({{"ABC"}, {"\x1bX"}});
}

}  // namespace
}  // namespace torgen::realterm
