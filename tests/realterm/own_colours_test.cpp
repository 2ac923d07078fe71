// The terminal's own colours, the default look, in real terminals: themed kitty (its
// pixels) and xterm's default black on white (its characters, and its sixel pixels as
// a VT340). The naming screen and the entry form sit in the window's own background,
// inside and around the frame, with no slab of another colour; the form's pixels are
// the model's plane in the terminal's foreground over its background.
#include <X11/keysym.h>
#include <signal.h>

#include "realterm/realterm_test.h"

namespace torgen::realterm {
namespace {

struct OwnCase {
  const char* name;
  TerminalKind kind;
  Theme theme;
  std::uint32_t foreground;  // the terminal's own colours in that theme
  std::uint32_t background;
};
void PrintTo(const OwnCase& c, std::ostream* os) { *os << c.name; }

// The number of pixels of a capture that are not `colour`.
long other_pixels(const Image& image, std::uint32_t colour) {
  long n = 0;
  for (const std::uint32_t rgb : image.rgb) n += rgb != colour ? 1 : 0;
  return n;
}

class OwnColours : public RealTermTest, public testing::WithParamInterface<OwnCase> {
 protected:
  // torgen without TORGEN_COLORS, which the tier's other tests set to the PC's look.
  void start_in_own_colours() { terminal().start_torgen("env -u TORGEN_COLORS " TORGEN_BINARY); }
  // The cells the terminal shows that are not the background although the model's
  // cell is blank, as "row,column" each; and whether the window holds no pixel of
  // another colour than its 80 x 25 cells do (nothing around them). The window and
  // its cells are captured one after the other until the two agree (a cursor drawn
  // between them).
  std::string slab_cells(const ScreenState& state) {
    Image cells;
    Image window;
    for (int tries = 0; tries < 20; ++tries) {
      window = terminal().capture_window();
      cells = terminal().capture();
      if (other_pixels(window, GetParam().background) == other_pixels(cells, GetParam().background)) break;
    }
    const int w = terminal().cell_width();
    const int h = terminal().cell_height();
    const std::uint32_t background = GetParam().background;
    std::string out;
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const bool blank = state.mode == ScreenMode::kText ? state.cell(row, column).code == ' '
                                                           : cell_is_blank(state, row, column);
        if (!blank || cursor_cell(state) == std::pair{row, column}) continue;
        bool background_only = true;
        for (int y = (row - 1) * h; y < row * h && background_only; ++y)
          for (int x = (column - 1) * w; x < column * w && background_only; ++x)
            background_only = cells.at(x, y) == background;
        if (!background_only) out += std::to_string(row) + "," + std::to_string(column) + " ";
      }
    }
    if (other_pixels(window, background) != other_pixels(cells, background)) out += "(around the cells) ";
    return out;
  }
  static bool cell_is_blank(const ScreenState& state, int row, int column) {
    for (int y = 0; y < 8; ++y)
      if (state.cell_line(row, column, y) != 0) return false;
    return true;
  }
};

TEST_P(OwnColours, NamingScreenAndFormSitInTheWindowsBackground) {
  open(GetParam().kind, GetParam().theme, PixelNeed::kNone);
  if (IsSkipped()) return;
  const ModelScreen naming = run_model({});
  const ModelScreen form = run_model({{"ARK\r"}});
  start_in_own_colours();
  // The naming screen: its text shows, every blank cell is the background.
  bool held = false;
  Image seen = terminal().wait_for(
      [&](const Image& image) { return other_pixels(image, GetParam().background) > 0; }, kScreenTimeout, &held);
  ASSERT_TRUE(held) << "no naming screen";
  seen = terminal().settled();
  EXPECT_EQ(slab_cells(naming.state), "") << "the naming screen";
  save_screenshot(seen, std::string("own-colours-naming-") + GetParam().name);
  terminal().type("ARK");
  terminal().press(XK_Return);
  // The form: in pixels exactly the model's plane in the foreground over the
  // background; in characters, the background in every blank cell.
  const int w = terminal().cell_width();
  const int h = terminal().cell_height();
  if (used_on(terminal().info()) != Shown::kCharacters) {
    const Image plane = scaled_plane(form.state, w, h, GetParam().foreground, GetParam().background);
    seen = terminal().wait_for(
        [&](const Image& image) { return cell_differences(plane, image, w, h, cursor_cell(form.state)).empty(); },
        kScreenTimeout, &held);
    EXPECT_TRUE(held) << "the form in the terminal's own colours; the cells that differ:\n"
                      << cell_differences(plane, seen, w, h, cursor_cell(form.state))
                      << first_cell_difference(plane, seen, w, h, cursor_cell(form.state));
  } else {
    terminal().wait_for([&](const Image& image) { return image != seen; }, kScreenTimeout, &held);
    seen = terminal().settled();
  }
  EXPECT_EQ(slab_cells(form.state), "") << "the entry form";
  save_screenshot(seen, std::string("own-colours-form-") + GetParam().name);
  kill(terminal().torgen_pid(), SIGTERM);
  EXPECT_TRUE(terminal().wait_torgen_end(kScreenTimeout).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, OwnColours,
    testing::Values(OwnCase{"KittyDark", TerminalKind::kKitty, Theme::kDark, kDark.foreground, kDark.background},
                    OwnCase{"Xterm", TerminalKind::kXterm, Theme::kDefault, 0x000000, 0xFFFFFF},
                    OwnCase{"XtermVt340", TerminalKind::kXtermSixel, Theme::kDefault, 0x000000, 0xFFFFFF}),
    [](const testing::TestParamInfo<OwnCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace torgen::realterm
