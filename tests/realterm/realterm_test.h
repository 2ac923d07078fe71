// The fixture of the tests on real terminals: a display server of the test's own, a
// working directory, one terminal in it, and the checks that compare what the
// terminal shows with the screen model.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "realterm/real_terminal.h"
#include "realterm/screen_model.h"
#include "realterm/terminals.h"
#include "realterm/x_server.h"

namespace torgen::realterm {

// Generous bounds: kitty draws with software OpenGL, and the tests run beside others.
inline constexpr auto kScreenTimeout = 20s;
inline constexpr auto kScreenTimeoutAfterFailure = 3s;

// The keys to the entry form, and on it to the verse being typed: texts in three of
// the boxes, the answer upper-cased, the cursor in the verse box.
inline const std::vector<UserStep> kToTheVerse = {{"ARK\r"},
                                                  {"WHO BUILT THE ARK?\r\rNOAH, MOSES OR ADAM\rnoah\rGEN 6"}};

class RealTermTest : public ::testing::Test {
 protected:
  // What a test needs of a terminal that is to show pixels, while torgen cannot show
  // the model's pixels in a terminal whose colour 0 is not black (kNoTerminalColours):
  // the terminal's own colours (the test is skipped then), the model's pixels in any
  // colours (colour 0 is made black first: for tests of keys and ways out), or no
  // model's pixels at all.
  enum class PixelNeed { kOwnColours, kAnyColours, kNone };
  // Starts the terminal in `theme` (once per test); skips the test when the terminal
  // is not installed, or as `need` says: check IsSkipped() after it.
  void open(TerminalKind kind, Theme theme = Theme::kDefault, PixelNeed need = PixelNeed::kAnyColours);
  RealTerminal& terminal() { return *terminal_; }

  // The colours torgen is to draw lit and dark pixels in here: the terminal's colours
  // 7 and 0 once torgen draws in the terminal's colours, else white and black.
  std::uint32_t ink();
  std::uint32_t paper();

  // Shows the model's screen as characters in the terminal; the settled capture.
  // The screen is cleared again afterwards.
  Image character_reference(const ScreenState& state);
  // What the terminal is to show for the model's screen: the plane scaled to the cell
  // in the graphics mode on a terminal with pixels, else the characters (printed
  // now: call it before torgen starts).
  Image expected_image(const ScreenState& state);

  // Starts torgen and takes it through `steps`, waiting after each until the
  // terminal shows what the model shows then (those captures go to `screens_`, the
  // naming screen first, what was expected to `expected_`); `shell_text` is printed just before torgen starts. The
  // model after the last step.
  ModelScreen drive(const std::vector<UserStep>& steps, std::string_view shell_text = {});
  // The model's screen after the first steps of a run.
  using Model = std::function<ScreenState(const std::vector<UserStep>&)>;
  // drive() for any program: starts `command` (words split at blanks; torgen when
  // empty) and compares each screen with `model`'s after as many steps. `names` says
  // what each screen is, the first screen first (for messages). `after_first` runs
  // once the first screen is there, with the models' screens (it may change
  // `expected_`). The models' screens.
  using AfterFirst = std::function<void(const std::vector<ScreenState>&)>;
  std::vector<ScreenState> drive_program(std::string_view command, const Model& model,
                                         const std::vector<UserStep>& steps, const std::vector<std::string>& names = {},
                                         std::string_view shell_text = {}, const AfterFirst& after_first = {});
  // After drive(): the last screen's cursor cell is not what the model's picture
  // has there, as the cursor stands in it.
  void expect_cursor_shown(const ModelScreen& model);
  // Does `step` with real keys.
  void send(const UserStep& step);
  // Waits until the terminal shows `expected` in every cell but `skip`; fails the
  // test with the cells that differ when it does not. The last capture.
  Image expect_screen(const Image& expected, std::optional<std::pair<int, int>> skip, const std::string& what);
  // The capture with the pixels that are the terminal's colour 7 within the precision
  // of its pixel protocol made exactly that colour.
  Image as_lit(const Image& seen);
  // Whether the capture shows `expected` in every cell but `skip`.
  bool shows(const Image& seen, const Image& expected, std::optional<std::pair<int, int>> skip);

  // Presses `keysym` until torgen ends, again only after a wait long enough for
  // torgen to end (the key prompt drops keys typed during its short pause, and a
  // key after the end would echo on the terminal); the exit status.
  std::optional<int> press_until_end(unsigned long keysym);

  // drive_program() goes on after a screen that is not the model's (the rest of a
  // journey tells which other screens are not), else it stops there.
  bool keep_going_ = false;
  e2e::TempDir dir_;
  std::unique_ptr<DisplayServer> x_;
  std::unique_ptr<RealTerminal> terminal_;
  std::vector<Image> screens_;
  std::vector<Image> expected_;
  std::optional<std::uint32_t> ink_;
  std::optional<std::uint32_t> paper_;
};

// Whether torgen draws its pixels in the terminal's own colours (it asks for colour 7
// at start): what the checks of themed pixels need.
bool torgen_draws_in_terminal_colours();
// The reason to skip a check of the terminal's colours in pixels until then.
inline constexpr const char* kNoTerminalColours =
    "torgen does not draw its pixels in the terminal's own colours yet (no OSC 4 ; 7 ; ? among its start-up "
    "queries: lit pixels are white)";

}  // namespace torgen::realterm
