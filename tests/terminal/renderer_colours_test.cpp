// The renderer's two looks, read back through a terminal emulator: the terminal's own
// colours (its foreground on its background, bold for the graphics mode's glyphs) and
// the PC's (light grey and white on black), in the text mode, the graphics mode in
// characters and incremental frames; and the SGR parameters each look sends.
#include <gtest/gtest.h>

#include <random>

#include "terminal/graphics_screen.h"
#include "terminal/renderer_check.h"

namespace torgen::test {
namespace {

struct Look {
  const char* name;
  Colours colours;
  int foreground;        // of every cell (libvterm: -1 the terminal's own)
  int background;
  int graphics_foreground;  // of the graphics mode's glyphs
  bool graphics_bold;
};

void PrintTo(const Look& l, std::ostream* os) { *os << l.name; }

class RendererColoursTest : public testing::TestWithParam<Look> {
 protected:
  RendererColoursTest() {
    t.renderer.set_colours(GetParam().colours);
    t.terminal.feed("\x1b[1;31;47mleft over\r\n\x1b[2;5HGARBAGE");  // whatever the terminal showed before
  }
  // The cells whose colours are not what the look gives the mode `mode` (the
  // foreground and bold of glyphs, every cell's background), as "row,column" each.
  std::string wrong_cells(ScreenMode mode) const {
    const Look& l = GetParam();
    std::string out;
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const bool glyph = t.terminal.code_point(row, column) != U' ';
        const bool graphics = mode == ScreenMode::kGraphics && glyph;
        const int foreground = graphics ? l.graphics_foreground : l.foreground;
        const bool bold = graphics && l.graphics_bold;
        // A blank looks the same in any foreground, bold or not.
        if ((glyph && (t.terminal.foreground(row, column) != foreground || t.terminal.bold(row, column) != bold)) ||
            t.terminal.background(row, column) != l.background || t.terminal.reverse(row, column)) {
          out += std::to_string(row) + "," + std::to_string(column) + " ";
        }
      }
    }
    return out;
  }
  RenderedTerminal t;
};

TEST_P(RendererColoursTest, TextModeCellsAndBlanks) {
  ScreenState s;
  for (int code = 0; code < 256; ++code) s.cell(1 + code / 80, 1 + code % 80).code = static_cast<std::uint8_t>(code);
  t.show(s);
  EXPECT_TRUE(only_text_and_escapes(t.last));
  EXPECT_EQ(wrong_cells(ScreenMode::kText), "");
}

TEST_P(RendererColoursTest, GraphicsModeGlyphsBoxesAndBlanks) {
  GraphicsScreen g;
  draw_entry_form(g);
  g.print_at(5, 4, "WHO WAS THE FIRST KING OF ISRAEL?");
  t.show(g.state);
  EXPECT_TRUE(only_text_and_escapes(t.last));
  EXPECT_EQ(wrong_cells(ScreenMode::kGraphics), "");
}

// Text and graphics, changed cell by cell and switched between: every frame leaves
// the colours a complete redraw gives.
TEST_P(RendererColoursTest, IncrementalFramesKeepTheLook) {
  std::mt19937 rng(20270103);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  ScreenState s;
  for (int step = 0; step < 200; ++step) {
    if (pick(0, 9) == 0) s.mode = s.mode == ScreenMode::kText ? ScreenMode::kGraphics : ScreenMode::kText;
    for (int n = pick(1, 10); n > 0; --n) {
      const int row = pick(1, 25);
      const int column = pick(1, 80);
      const auto code = static_cast<std::uint8_t>(pick(0x20, 0x7E));
      s.cell(row, column).code = code;
      for (int y = 0; y < 8; ++y) {
        s.pixels[static_cast<std::size_t>(((row - 1) * 8 + y) * 80 + column - 1)] =
            static_cast<std::uint8_t>(pick(0, 1) == 0 ? pick(0, 255) : 0);
      }
    }
    s.cursor_visible = pick(0, 1) == 1;
    t.show(s);
    ASSERT_EQ(wrong_cells(s.mode), "") << "step " << step;
  }
}

// The SGR parameters of a frame, each sequence's as one string.
std::vector<std::string> sgr_parameters(std::string_view bytes) {
  std::vector<std::string> out;
  for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos; at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) ++end;
    if (end < bytes.size() && bytes[end] == 'm') out.emplace_back(bytes.substr(at + 2, end - at - 2));
  }
  return out;
}

// In the terminal's own colours no frame names a palette colour: only the defaults,
// bold and its end.
TEST(RendererColoursBytesTest, TheTerminalsOwnColoursNameNoPaletteColour) {
  GraphicsScreen g;
  draw_entry_form(g);
  Renderer renderer;
  renderer.set_colours(Colours::kTerminal);
  std::string bytes = renderer.frame(g.state);
  g.print_at(5, 4, "NOAH");
  bytes += renderer.frame(g.state);
  ScreenState text;
  text.cell(3, 3).code = 'A';
  bytes += renderer.frame(text);
  const std::vector<std::string> sgr = sgr_parameters(bytes);
  ASSERT_FALSE(sgr.empty());
  for (const std::string& p : sgr) EXPECT_TRUE(p == "0" || p == "0;1" || p == "1" || p == "22") << p;
  Renderer pc;
  pc.set_colours(Colours::kPc);
  for (const std::string& p : sgr_parameters(pc.frame(g.state))) {
    EXPECT_TRUE(p == "0;37;40" || p == "0;97;40" || p == "37" || p == "97") << p;
  }
}

INSTANTIATE_TEST_SUITE_P(Looks, RendererColoursTest,
                         testing::Values(Look{"TerminalsOwn", Colours::kTerminal, -1, -1, -1, true},
                                         Look{"Pc", Colours::kPc, 7, 0, 15, false}),
                         [](const testing::TestParamInfo<Look>& p) { return std::string(p.param.name); });

// TORGEN_COLORS: "pc" alone is the PC's look.
TEST(ColoursNamedTest, OnlyPcIsThePcsLook) {
  EXPECT_EQ(colours_named("pc"), Colours::kPc);
  for (const char* value : {static_cast<const char*>(nullptr), "", "PC", "pc ", "terminal", "\x1b]2;x\x07"}) {
    EXPECT_EQ(colours_named(value), Colours::kTerminal) << (value == nullptr ? "(none)" : value);
  }
}

}  // namespace
}  // namespace torgen::test
