// Keys typed ahead in kitty: they are kept, and the entry form comes in pixels all the
// same. (The entry form in pixels on every terminal is in terminals_test.cpp.)
#include <X11/keysym.h>
#include <signal.h>

#include "realterm/realterm_test.h"

namespace torgen::realterm {
namespace {

class PixelsAfterTypeAhead : public RealTermTest {};

// Keys typed before torgen starts, and so before its start-up queries are answered,
// are kept, and the pixels chosen all the same.
TEST_F(PixelsAfterTypeAhead, KittyShowsTheFormInPixels) {
  open(TerminalKind::kKitty);
  if (IsSkipped()) return;
  const ModelScreen named = run_model({{"ARK"}});
  const Image named_reference = character_reference(named.state);
  const ModelScreen form = run_model({{"ARK\r"}});
  const Image plane = expected_image(form.state);
  terminal().type("ARK");
  terminal().start_torgen();
  expect_screen(named_reference, cursor_cell(named.state), "the name typed ahead");
  terminal().press(XK_Return);
  expect_screen(plane, cursor_cell(form.state), "the fresh entry form in pixels");
  kill(terminal().torgen_pid(), SIGTERM);
  EXPECT_TRUE(terminal().wait_torgen_end(kScreenTimeout).has_value());
}

}  // namespace
}  // namespace torgen::realterm
