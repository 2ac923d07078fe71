// torgen in a plain xterm (no sixel, no kitty graphics): the naming screen and the
// entry form as characters, cell by cell what torgen's character output gives for
// the model's screen, with the cursor in its cell.
#include <X11/keysym.h>
#include <signal.h>

#include "realterm/realterm_test.h"

namespace torgen::realterm {
namespace {

// The keys up to the entry form, and on it up to the verse being typed.
const std::vector<UserStep> kToForm = {{"ARK\r"}};
const std::vector<UserStep> kToVerse = {
    {"ARK\r"}, {"WHO BUILT THE ARK?\r"}, {"\r"}, {"NOAH, MOSES OR ADAM\r"}, {"noah\r"}, {"GEN 6"}};

class XtermCharacters : public RealTermTest {};

TEST_F(XtermCharacters, NamingScreenAndEntryFormShowTheModelsCharacters) {
  open(TerminalKind::kXterm);
  const ModelScreen naming = run_model({});
  const ModelScreen form = run_model(kToForm);
  const ModelScreen verse = run_model(kToVerse);
  ASSERT_EQ(verse.state.mode, ScreenMode::kGraphics);
  const Image naming_reference = character_reference(naming.state);
  const Image form_reference = character_reference(form.state);
  const Image verse_reference = character_reference(verse.state);

  terminal().start_torgen();
  const Image naming_seen = expect_screen(naming_reference, cursor_cell(naming.state), "the naming screen");
  save_screenshot(naming_seen, "naming-xterm");
  terminal().type("ARK");
  terminal().press(XK_Return);
  expect_screen(form_reference, cursor_cell(form.state), "the fresh entry form");
  for (const char* line : {"WHO BUILT THE ARK?", "", "NOAH, MOSES OR ADAM", "noah"}) {
    terminal().type(line);
    terminal().press(XK_Return);
  }
  terminal().type("GEN 6");
  const auto cursor = cursor_cell(verse.state);
  ASSERT_TRUE(cursor.has_value());
  const Image seen = expect_screen(verse_reference, cursor, "the entry form with the typed texts");
  save_screenshot(seen, "form-xterm");
  // The graphics mode's steady cursor stands in its cell.
  EXPECT_FALSE(cell_differences(verse_reference, seen, terminal().cell_width(), terminal().cell_height(),
                                std::nullopt)
                   .empty())
      << "no cursor at row " << cursor->first << ", column " << cursor->second;

  kill(terminal().torgen_pid(), SIGTERM);
  EXPECT_TRUE(terminal().wait_torgen_end(kScreenTimeout).has_value());
}

}  // namespace
}  // namespace torgen::realterm
