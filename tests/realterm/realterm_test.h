// The fixture of the tests on real terminals: a display server of the test's own, a
// working directory, one terminal in it, and the checks that compare what the
// terminal shows with the screen model.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "realterm/real_terminal.h"
#include "realterm/screen_model.h"
#include "realterm/x_server.h"

namespace torgen::realterm {

// Generous bounds: kitty draws with software OpenGL, and the tests run beside others.
inline constexpr auto kScreenTimeout = 20s;

// The keys to the entry form, and on it to the verse being typed: texts in three of
// the boxes, the answer upper-cased, the cursor in the verse box.
inline const std::vector<UserStep> kToTheVerse = {{"ARK\r"},
                                                  {"WHO BUILT THE ARK?\r\rNOAH, MOSES OR ADAM\rnoah\rGEN 6"}};

class RealTermTest : public ::testing::Test {
 protected:
  // Starts the terminal (once per test).
  RealTerminal& open(TerminalKind kind);
  RealTerminal& terminal() { return *terminal_; }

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
  // After drive(): the last screen's cursor cell is not what the model's picture
  // has there, as the cursor stands in it.
  void expect_cursor_shown(const ModelScreen& model);
  // Does `step` with real keys.
  void send(const UserStep& step);
  // Waits until the terminal shows `expected` in every cell but `skip`; fails the
  // test with the cells that differ when it does not. The last capture.
  Image expect_screen(const Image& expected, std::optional<std::pair<int, int>> skip, const std::string& what);
  // Whether the capture shows `expected` in every cell but `skip`.
  bool shows(const Image& seen, const Image& expected, std::optional<std::pair<int, int>> skip);

  // Presses `keysym` until torgen ends, again only after a wait long enough for
  // torgen to end (the key prompt drops keys typed during its short pause, and a
  // key after the end would echo on the terminal); the exit status.
  std::optional<int> press_until_end(unsigned long keysym);

  e2e::TempDir dir_;
  std::unique_ptr<XServer> x_;
  std::unique_ptr<RealTerminal> terminal_;
  std::vector<Image> screens_;
  std::vector<Image> expected_;
};

}  // namespace torgen::realterm
