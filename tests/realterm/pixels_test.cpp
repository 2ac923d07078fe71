// torgen in terminals that show pixels, kitty (kitty graphics) and xterm as a VT340
// (sixel): the entry form with texts, boxes, the banner over the frame's edge and the
// cursor, pixel for pixel the model's 640 x 200 plane scaled to the terminal's cell;
// only the cursor's cell may differ.
#include <X11/keysym.h>
#include <signal.h>

#include "realterm/realterm_test.h"

namespace torgen::realterm {
namespace {

class Pixels : public RealTermTest, public testing::WithParamInterface<TerminalKind> {};

TEST_P(Pixels, EntryFormIsThePlaneScaledToTheCell) {
  open(GetParam());
  const ModelScreen verse = drive(kToTheVerse);
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(verse.state.mode, ScreenMode::kGraphics);
  save_screenshot(screens_.back(), std::string("form-") + terminal_name(GetParam()));
  expect_cursor_shown(verse);
  kill(terminal().torgen_pid(), SIGTERM);
  EXPECT_TRUE(terminal().wait_torgen_end(kScreenTimeout).has_value());
}

class PixelsAfterTypeAhead : public RealTermTest {};

// Keys typed before torgen starts, and so before its start-up queries are answered,
// are kept, and the pixels chosen all the same.
TEST_F(PixelsAfterTypeAhead, KittyShowsTheFormInPixels) {
  open(TerminalKind::kKitty);
  const ModelScreen named = run_model({{"ARK"}});
  const Image named_reference = character_reference(named.state);
  const ModelScreen form = run_model({{"ARK\r"}});
  const Image plane = scaled_plane(form.state, terminal().cell_width(), terminal().cell_height());
  terminal().type("ARK");
  terminal().start_torgen();
  expect_screen(named_reference, cursor_cell(named.state), "the name typed ahead");
  terminal().press(XK_Return);
  expect_screen(plane, cursor_cell(form.state), "the fresh entry form in pixels");
  kill(terminal().torgen_pid(), SIGTERM);
  EXPECT_TRUE(terminal().wait_torgen_end(kScreenTimeout).has_value());
}

// How a terminal shows in test names.
std::string terminal_test_name(const testing::TestParamInfo<TerminalKind>& p) {
  return p.param == TerminalKind::kKitty ? "Kitty" : "XtermVt340";
}

INSTANTIATE_TEST_SUITE_P(Terminals, Pixels, testing::Values(TerminalKind::kKitty), terminal_test_name);
// xterm as a VT340 runs with a row below torgen's screen (see real_terminal.cpp).
INSTANTIATE_TEST_SUITE_P(Sixel, Pixels, testing::Values(TerminalKind::kXtermSixel), terminal_test_name);

}  // namespace
}  // namespace torgen::realterm
