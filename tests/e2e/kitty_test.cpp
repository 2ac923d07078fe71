// The real torgen on a terminal with the kitty keyboard protocol: the protocol is
// turned on inside the alternate screen and off before leaving it, and the keys that
// legacy terminals lack work: Ctrl+Pause is Ctrl+Break, Pause holds the run, Esc
// needs no timeout.
#include "e2e/e2e_support.h"

namespace torgen::e2e {
namespace {

// Keys as a kitty-protocol terminal (flags 1) sends them.
constexpr std::string_view kPause = "\x1b[57362u";
constexpr std::string_view kCtrlPause = "\x1b[57362;5u";
constexpr std::string_view kKittyEsc = "\x1b[27u";

class Kitty : public TorgenTest {
 protected:
  Kitty() { kitty_terminal_ = true; }
};

TEST_F(Kitty, CtrlPauseBreaksAndTheProtocolIsPoppedBeforeTheScreenIsLeft) {
  start();
  type("PART");
  wait_at(10, 50, "PART", 10, 54);
  type(kCtrlPause);
  wait([](const VtermScreen& s) { return shows_at(s, 11, 1, text::kKeyPrompt); }, "the key prompt");
  EXPECT_TRUE(shows_at(screen(), 10, 50, "PART*Break*")) << screen().text();
  EXPECT_EQ(press_until_exit(), 130);
  session().settle();
  const std::string& out = session().raw_output();
  const auto enter = out.find("\x1b[?1049h");
  const auto push = out.find("\x1b[>1u");
  const auto pop = out.rfind("\x1b[<u");
  const auto leave = out.rfind("\x1b[?1049l");
  ASSERT_NE(push, std::string::npos) << "the protocol was never turned on";
  ASSERT_NE(pop, std::string::npos) << "the protocol was never turned off";
  EXPECT_LT(enter, push);
  EXPECT_LT(push, pop);
  EXPECT_LT(pop, leave);
  EXPECT_FALSE(screen().alt_screen());
  EXPECT_TRUE(screen().cursor_visible());
  EXPECT_EQ(session().termios_snapshot(), untouched_termios());
}

TEST_F(Kitty, PauseHoldsTheRunAndTheKeyThatEndsItIsSwallowed) {
  start();
  type("AB");
  wait_at(10, 50, "AB", 10, 52);
  type(kPause);
  session().settle();
  type("C");  // ends the pause, and is swallowed
  session().settle();
  type("D");
  wait_at(10, 50, "ABD", 10, 53);
  EXPECT_EQ(row_part(screen(), 10, 50), "ABD");
}

TEST_F(Kitty, EscNeedsNoTimeout) {
  start();
  type("ABC");
  wait_at(10, 50, "ABC", 10, 53);
  // Esc and the next key in one write: a legacy terminal's ESC X would be Alt+X.
  type(std::string(kKittyEsc) + "X");
  wait_at(10, 50, "X", 10, 51);
  EXPECT_EQ(row_part(screen(), 10, 50), "X");
}

}  // namespace
}  // namespace torgen::e2e
