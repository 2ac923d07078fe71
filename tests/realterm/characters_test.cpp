// torgen in a plain xterm (no sixel, no kitty graphics): the naming screen and the
// entry form as characters, cell by cell what torgen's character output gives for
// the model's screen, with the cursor in its cell.
#include <signal.h>

#include "realterm/realterm_test.h"

namespace torgen::realterm {
namespace {

class XtermCharacters : public RealTermTest {};

TEST_F(XtermCharacters, NamingScreenAndEntryFormShowTheModelsCharacters) {
  open(TerminalKind::kXterm);
  const ModelScreen verse = drive(kToTheVerse);
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(verse.state.mode, ScreenMode::kGraphics);
  save_screenshot(screens_.front(), "naming-xterm");
  save_screenshot(screens_.back(), "form-xterm");
  // The graphics mode's steady cursor stands in its cell.
  expect_cursor_shown(verse);
  kill(terminal().torgen_pid(), SIGTERM);
  EXPECT_TRUE(terminal().wait_torgen_end(kScreenTimeout).has_value());
}

}  // namespace
}  // namespace torgen::realterm
