// The real torgen's two looks in a pty: by default the terminal's own colours (its
// foreground on its background, SGR 39 and 49; in pixels the foreground's colour as
// OSC 10 tells it, over the background), with TORGEN_COLORS=pc light grey and white
// on black. What goes out is read back by libvterm (characters) and by the pixel
// model (sixel and kitty images), and no byte names a colour the look does not use.
#include "e2e/e2e_support.h"
#include "support/pixel_terminal.h"
#include "terminal/kitty_encoder.h"

namespace torgen::e2e {
namespace {

using Graphics = PtyOptions::Graphics;

// A dark theme's foreground and background.
constexpr std::uint32_t kForeground = 0xCDD6F4;
constexpr std::uint32_t kBackground = 0x1E1E2E;

struct LookCase {
  const char* name;
  Graphics graphics;
  bool pc;  // TORGEN_COLORS=pc
};
void PrintTo(const LookCase& c, std::ostream* os) { *os << c.name; }

class Looks : public TorgenTest, public testing::WithParamInterface<LookCase> {
 protected:
  Looks() {
    graphics_ = GetParam().graphics;
    foreground_ = kForeground;
    background_ = kBackground;
  }
  void start_in_look() {
    start({}, GetParam().pc ? std::vector<std::string>{"TORGEN_COLORS=pc"} : std::vector<std::string>{});
  }
  // Where the complete frame of the form starts in the output (kitty's removal of
  // every image, sixel's reset and erase).
  std::string_view form_start() const {
    if (GetParam().graphics == Graphics::kKitty) return KittyEncoder::kRemove;
    return GetParam().pc ? "\x1b[?25l\x1b[0;97;40m\x1b[H" : "\x1b[?25l\x1b[0m\x1b[H";
  }
};

class CharacterLooks : public Looks {};
class PixelLooks : public Looks {};

// The naming screen's cells and the form's glyphs in characters: the terminal's
// foreground (bold on the form) on its background, or grey and white on black.
TEST_P(CharacterLooks, CellsAreInTheLooksColours) {
  start_in_look();
  const bool pc = GetParam().pc;
  EXPECT_EQ(screen().foreground(10, 10), pc ? 7 : -1);
  EXPECT_EQ(screen().background(10, 10), pc ? 0 : -1);
  EXPECT_EQ(screen().background(1, 1), pc ? 0 : -1);
  type("B");
  type(key::kEnter);
  ASSERT_TRUE(session().wait_for_text("QUESTION"));
  session().settle(200ms);
  const int column = static_cast<int>(screen().row_text(3).find("QUESTION")) + 1;
  EXPECT_EQ(screen().foreground(3, column), pc ? 15 : -1);
  EXPECT_EQ(screen().bold(3, column), !pc);
  EXPECT_EQ(screen().background(3, column), pc ? 0 : -1);
  EXPECT_EQ(screen().background(12, 40), pc ? 0 : -1) << "a blank cell inside the frame";
  const std::string& out = session().raw_output();
  EXPECT_EQ(out.find(pc ? "\x1b[0m" : "40m") == std::string::npos, true);
}

// The form in pixels, read back by the pixel model in the look's colours: every lit
// pixel in the foreground's colour (or colour 7, white here), the cells on the
// terminal's background (or colour 0), kitty's hidden characters in the background's
// colour.
TEST_P(PixelLooks, FormIsInTheLooksColours) {
  start_in_look();
  const std::size_t naming_end = session().raw_output().size();
  type("B");
  type(key::kEnter);
  wait([&](const VtermScreen&) { return session().raw_output().find(form_start(), naming_end) != std::string::npos; },
       "the entry form");
  type("NOAH");
  session().settle(300ms);
  const bool kitty = GetParam().graphics == Graphics::kKitty;
  const bool pc = GetParam().pc;
  const std::string& out = session().raw_output();
  const std::size_t first = out.find(form_start(), naming_end);
  test::PixelTerminal model(10, 20, 25, pc ? 0xFFFFFF : kForeground);
  if (!pc) model.set_own_colours(kBackground);
  model.feed(std::string_view(out).substr(first));
  EXPECT_EQ(model.errors_text(), "") << "no pixel in another colour than the ink";
  EXPECT_GT(kitty ? static_cast<int>(model.placements()) : model.lit_raster(), 100);
  std::string wrong;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const bool cursor = row == 5 && column == 8;  // after "NOAH"
      if (!model.blank_background(row, column) && !(cursor && model.lit_background(row, column))) {
        wrong += std::to_string(row) + "," + std::to_string(column) + " ";
      }
      if (kitty && model.text(row, column) != " " && !model.hidden(row, column)) {
        wrong += "(";
        wrong += std::to_string(row);
        wrong += ",";
        wrong += std::to_string(column);
        wrong += " shown) ";
      }
    }
  }
  EXPECT_EQ(wrong, "");
  EXPECT_TRUE(model.lit_background(5, 8)) << "the cursor's block after NOAH";
  EXPECT_EQ(out.find(pc ? "\x1b[49m" : "\x1b[40m", first), std::string::npos);
}

std::string case_name(const testing::TestParamInfo<LookCase>& p) { return p.param.name; }

INSTANTIATE_TEST_SUITE_P(Terminals, CharacterLooks,
                         testing::Values(LookCase{"Own", Graphics::kNone, false}, LookCase{"Pc", Graphics::kNone, true}),
                         case_name);
INSTANTIATE_TEST_SUITE_P(Terminals, PixelLooks,
                         testing::Values(LookCase{"SixelOwn", Graphics::kSixel, false},
                                         LookCase{"SixelPc", Graphics::kSixel, true},
                                         LookCase{"KittyOwn", Graphics::kKitty, false},
                                         LookCase{"KittyPc", Graphics::kKitty, true}),
                         case_name);

}  // namespace
}  // namespace torgen::e2e
