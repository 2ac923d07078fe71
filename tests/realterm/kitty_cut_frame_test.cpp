// A signal that gives the terminal back in the middle of a kitty frame: its handler
// ends the command the frame was cut in with ST, and takes the images off. Real kitty
// must answer none of those commands, wherever the cut falls, so that no answer comes
// after torgen has ended (it would be typed into the shell).
#include <fstream>

#include "realterm/realterm_test.h"
#include "screen/screen.h"
#include "support/fake_console.h"
#include "terminal/kitty_encoder.h"
#include "terminal/renderer.h"

namespace torgen::realterm {
namespace {

class KittyCutFrame : public RealTermTest {};

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST_F(KittyCutFrame, NoCommandCutAnywhereIsAnswered) {
  open(TerminalKind::kKitty, Theme::kDefault, PixelNeed::kNone);
  if (IsSkipped()) return;
  // A first frame (a complete redraw, its uploads), then one with every kind of
  // command: a placement taken off, an image placed again, and an upload in chunks.
  ScreenState state;
  test::FakeConsole console;
  Screen screen(state, console);
  screen.clear_screen();
  screen.set_graphics_mode();
  screen.move_cursor(2, 2);
  screen.print_text("AB");
  KittyEncoder encoder(8, 16, 0xFFFFFF, /*chunk=*/16);
  const std::string setup = encoder.frame(state);
  screen.move_cursor(2, 2);
  screen.print_text("BW");
  const std::string frame = encoder.frame(state);
  ASSERT_NE(frame.find("a=d,d=c"), std::string::npos);
  ASSERT_NE(frame.find("a=p,"), std::string::npos);
  ASSERT_NE(frame.find("m=1"), std::string::npos);
  const std::string dir = terminal().directory();
  write_file(dir + "/setup", setup);
  write_file(dir + "/frame", frame);
  write_file(dir + "/tail", std::string("\x1b\\") + std::string(Renderer::removal(PixelProtocol::kKitty)));
  terminal().start_torgen(std::string(TORGEN_CUT_REPLAY) + " setup frame tail answers");
  ASSERT_EQ(terminal().wait_torgen_end(120s), 0);
  EXPECT_EQ(terminal().file("answers"), "") << frame.size() << " cuts of the frame";
}

}  // namespace
}  // namespace torgen::realterm
