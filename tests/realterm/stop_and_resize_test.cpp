// Stop and continue, and a larger window, on a real terminal: while torgen is
// stopped the terminal shows the shell's screen as it was, with no image of torgen's
// left on it; on continue, and in a window grown by some cells, the entry form comes
// back exactly (in pixels on kitty, as characters on xterm) at the top left, with
// nothing beside or below it.
#include <signal.h>

#include "realterm/realterm_test.h"

namespace torgen::realterm {
namespace {

class StopAndContinue : public RealTermTest, public testing::WithParamInterface<TerminalKind> {};

TEST_P(StopAndContinue, StoppedShowsTheShellAndContinuedTheForm) {
  open(GetParam());
  if (IsSkipped()) return;
  const std::string shell_text = "\x1b[H\x1b[2JBEFORE TORGEN\r\n";
  terminal().print(shell_text);
  const Image shell = terminal().settled();
  const ModelScreen verse = drive(kToTheVerse, shell_text);
  ASSERT_FALSE(HasFailure());
  const pid_t torgen = terminal().torgen_pid();

  kill(torgen, SIGTSTP);
  expect_screen(shell, std::nullopt, "the shell's screen while torgen is stopped");
  kill(torgen, SIGCONT);
  expect_screen(expected_.back(), cursor_cell(verse.state), "the entry form again after continue");

  kill(torgen, SIGTERM);
  EXPECT_TRUE(terminal().wait_torgen_end(kScreenTimeout).has_value());
  EXPECT_EQ(terminal().file("stty.after"), terminal().file("stty.before"));
}

class Resize : public RealTermTest, public testing::WithParamInterface<TerminalKind> {};

TEST_P(Resize, GrownWindowShowsTheFormAtTheTopLeftAndNothingElse) {
  open(GetParam());
  if (IsSkipped()) return;
  const ModelScreen verse = drive(kToTheVerse);
  ASSERT_FALSE(HasFailure());
  terminal().resize(90, 30);
  const int width = 80 * terminal().cell_width();
  const int height = 25 * terminal().cell_height();
  bool held = false;
  const auto cursor = cursor_cell(verse.state);
  const Image seen = terminal().wait_for(
      [&](const Image& image) {
        return image.width > width && image.height > height && black_outside(image, width, height) &&
               shows(crop(image, width, height), expected_.back(), cursor);
      },
      kScreenTimeout, &held, /*whole_window=*/true);
  EXPECT_TRUE(held) << terminal_name(GetParam()) << " grown to " << seen.width << " x " << seen.height
                    << " pixels does not show the form alone at its top left; the cells that differ there:\n"
                    << cell_differences(expected_.back(), crop(seen, width, height), terminal().cell_width(),
                                        terminal().cell_height(), cursor);
  kill(terminal().torgen_pid(), SIGTERM);
  EXPECT_TRUE(terminal().wait_torgen_end(kScreenTimeout).has_value());
}

// How a terminal shows in test names.
std::string terminal_test_name(const testing::TestParamInfo<TerminalKind>& p) {
  return terminal_info(p.param).test_name;
}

INSTANTIATE_TEST_SUITE_P(Terminals, Resize, testing::Values(TerminalKind::kXterm, TerminalKind::kKitty),
                         terminal_test_name);
INSTANTIATE_TEST_SUITE_P(Terminals, StopAndContinue, testing::Values(TerminalKind::kXterm, TerminalKind::kKitty),
                         terminal_test_name);
// Sixel in xterm, with a row below torgen's screen (see real_terminal.cpp).
INSTANTIATE_TEST_SUITE_P(Sixel, Resize, testing::Values(TerminalKind::kXtermSixel), terminal_test_name);
INSTANTIATE_TEST_SUITE_P(Sixel, StopAndContinue, testing::Values(TerminalKind::kXtermSixel),
                         terminal_test_name);

}  // namespace
}  // namespace torgen::realterm
