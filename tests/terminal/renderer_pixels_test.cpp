// The renderer in the graphics mode on terminals with pixels: what the kitty and
// sixel encoders send, read back by a model of the terminal's pixels, is the model's
// pixel plane scaled to the cell size, after complete and small frames, scrolls,
// mode switches and the removal of every image. Sixel frames are read back twice:
// by a terminal that keeps what lies under an image's transparent pixels (xterm) and
// by one that replaces the cells an image covers (mlterm).
#include <gtest/gtest.h>

#include <random>

#include "screen/screen.h"
#include "support/fake_console.h"
#include "support/pixel_terminal.h"
#include "support/vterm_screen.h"
#include "terminal/graphics_screen.h"
#include "terminal/kitty_encoder.h"
#include "terminal/renderer.h"
#include "terminal/sixel_encoder.h"

namespace torgen::test {
namespace {

struct Profile {
  const char* name;
  PixelProtocol protocol;
  int width;
  int height;
  int terminal_rows = ScreenState::kRows;  // the terminal's rows, the screen in the top 25
  std::uint32_t ink = 0xFFFFFF;  // the terminal's colour 7, or its foreground's colour
  bool latin1 = false;           // the terminal's character set is ISO 8859-1
  bool own_colours = false;      // its own colours: `ink` on its background `paper`
  std::uint32_t paper = 0;
};

void PrintTo(const Profile& p, std::ostream* os) { *os << p.name; }

// The terminal's pixel model, fed every frame of a pixel renderer; on sixel a second
// one that replaces what lies under an image.
struct PixelRig {
  explicit PixelRig(const Profile& p)
      : profile(p),
        renderer(PixelSupport{p.protocol, p.width, p.height, p.ink, p.own_colours, p.paper}),
        terminal(p.width, p.height, p.terminal_rows, p.ink),
        replacing(p.width, p.height, p.terminal_rows, p.ink, UnderSixel::kReplaced) {
    renderer.set_terminal_rows(p.terminal_rows);
    renderer.set_latin1(p.latin1);
    terminal.set_latin1(p.latin1);
    replacing.set_latin1(p.latin1);
    if (p.own_colours) {
      terminal.set_own_colours(p.paper);
      replacing.set_own_colours(p.paper);
    }
  }
  const std::string& show(const ScreenState& state) {
    last = renderer.frame(state);
    feed(last);
    return last;
  }
  void feed(std::string_view bytes) {
    terminal.feed(bytes);
    replacing.feed(bytes);
  }
  // The models the frames are checked in: both on sixel.
  std::vector<const PixelTerminal*> models() const {
    if (profile.protocol == PixelProtocol::kSixel) return {&terminal, &replacing};
    return {&terminal};
  }
  Profile profile;
  Renderer renderer;
  PixelTerminal terminal;
  PixelTerminal replacing;  // on sixel: the cells under an image replaced
  std::string last;
};

// The lines of a cell a cursor of `shape` covers, line y in bit y.
std::uint8_t cursor_lines(CursorShape shape) {
  switch (shape) {
    case CursorShape::kUnderline: return 0x80;
    case CursorShape::kLowerHalf:
    case CursorShape::kLowerFourRows: return 0xF0;
    case CursorShape::kFullCell: return 0xFF;
  }
  return 0xFF;
}

// The cells whose background is not that of a blank cell (colour 0, SGR 40, or the
// terminal's own background, SGR 49), as "row,column" each: where nothing is lit, a
// cell must look as a blank one. Only a block cursor on a blank cell may be a space
// in the ink (colour 7, or the terminal's foreground).
std::string other_backgrounds(const PixelTerminal& t, const ScreenState& state) {
  std::string out;
  for (int row = 1; row <= ScreenState::kRows; ++row) {
    for (int column = 1; column <= ScreenState::kColumns; ++column) {
      const bool cursor = state.cursor_visible && state.cursor_shape == CursorShape::kFullCell &&
                          row == state.cursor_row && column == std::min(state.cursor_column, 80);
      if (!t.blank_background(row, column) && !(cursor && t.lit_background(row, column))) {
        out += std::to_string(row) + "," + std::to_string(column) + " ";
      }
    }
  }
  return out.empty() ? out : "background not a blank cell's in " + out + "\n";
}

// The cells where the characters under kitty's images are not what the graphics mode
// shows in characters (as a terminal without pixels shows it), or are not hidden
// (drawn in the colour of their background), as "row,column" each.
std::string text_differences(const PixelTerminal& t, const ScreenState& state, bool latin1) {
  Renderer characters;
  characters.set_latin1(latin1);
  VtermScreen plain(25, 80, latin1);
  plain.feed(characters.frame(state));
  std::string out;
  for (int row = 1; row <= ScreenState::kRows; ++row) {
    for (int column = 1; column <= ScreenState::kColumns; ++column) {
      if (t.text(row, column) != plain.cell(row, column) || (t.text(row, column) != " " && !t.hidden(row, column))) {
        out += std::to_string(row) + "," + std::to_string(column) + " ('" + t.text(row, column) + "' for '" +
               plain.cell(row, column) + "') ";
      }
    }
  }
  return out.empty() ? out : "characters under the images differ in " + out + "\n";
}

// What differs between the terminal's pixels and the model, with the cursor drawn
// into its cell, and every rule the frames broke; empty when all is well. On kitty
// the cells' characters are under the images.
std::string check(const PixelTerminal& t, const Profile& profile, const ScreenState& state) {
  std::string out = other_backgrounds(t, state);
  const int column = std::min(state.cursor_column, 80);
  if (state.cursor_visible) {
    out += pixel_differences(t, state, state.cursor_row, column, cursor_lines(state.cursor_shape));
  } else {
    out += pixel_differences(t, state);
  }
  if (t.cursor_visible()) out += "the terminal's cursor shows over the images\n";
  if (profile.protocol == PixelProtocol::kKitty) out += text_differences(t, state, profile.latin1);
  return out + t.errors_text();
}

// The same in each of the rig's models, each named where it differs.
std::string check(const PixelRig& rig, const ScreenState& state) {
  std::string out;
  for (const PixelTerminal* t : rig.models()) {
    const std::string differences = check(*t, rig.profile, state);
    if (differences.empty()) continue;
    out += t == &rig.replacing ? "where an image replaces the cells under it:\n" : "where older pixels are kept:\n";
    out += differences;
  }
  return out;
}

// The number of times `needle` occurs in `bytes`.
int count(std::string_view bytes, std::string_view needle) {
  int n = 0;
  for (std::size_t at = bytes.find(needle); at != std::string_view::npos; at = bytes.find(needle, at + 1)) ++n;
  return n;
}

// The entry form with a typed question, a glyph crossed by a box edge, and the
// cursor in the first field.
void entry_form(GraphicsScreen& g) {
  draw_entry_form(g);
  g.print_at(5, 4, "WHO WAS THE FIRST KING OF ISRAEL?");
  g.print_at(21, 30, "Q");
  g.screen.draw_box(235, 163, 300, 190);  // its left edge runs through the Q
  g.state.cursor_visible = true;
  g.state.cursor_shape = CursorShape::kFullCell;
  g.screen.move_cursor(5, 37);
}

// The entry form, shown in one complete frame on the profile's terminal.
class PixelRendererTest : public testing::TestWithParam<Profile> {
 protected:
  PixelRendererTest() : rig(GetParam()) {
    entry_form(g);
    rig.show(g.state);
  }
  GraphicsScreen g;
  PixelRig rig;
};

TEST_P(PixelRendererTest, EntryFormIsPixelExact) {
  EXPECT_EQ(check(rig, g.state), "");
  EXPECT_EQ(rig.renderer.frame(g.state), "") << "nothing changed, nothing sent";
  if (GetParam().protocol == PixelProtocol::kKitty) {
    // What copying the form gives: its text, boxes as line-drawing characters.
    std::string row5;
    std::string row4;
    for (int column = 1; column <= 80; ++column) {
      row5 += rig.terminal.text(5, column);
      row4 += rig.terminal.text(4, column);
    }
    EXPECT_EQ(row5, "\u2502 \u2502WHO WAS THE FIRST KING OF ISRAEL?                                         \u2502 \u2502");
    EXPECT_EQ(row4.substr(0, 10), "\u2502 \u250C\u2500");
  }
}

// The cursor shows on every kind of cell, in both shapes: on a blank cell, on a
// glyph (after Left or Home), on a box edge (the end of a full line) and on the
// frame's bottom row.
TEST_P(PixelRendererTest, CursorShowsOnEveryCell) {
  struct Place {
    int row;
    int column;
  };
  for (const CursorShape shape : {CursorShape::kFullCell, CursorShape::kLowerFourRows}) {
    for (const Place p : {Place{5, 40}, Place{5, 4}, Place{5, 36}, Place{5, 78}, Place{4, 3}, Place{25, 1}, Place{25, 80}}) {
      g.state.cursor_shape = shape;
      g.screen.move_cursor(p.row, p.column);
      rig.show(g.state);
      ASSERT_EQ(check(rig, g.state), "") << p.row << "," << p.column << (shape == CursorShape::kFullCell ? " block" : " insert");
    }
  }
  g.state.cursor_visible = false;
  rig.show(g.state);
  EXPECT_EQ(check(rig, g.state), "") << "the cursor hidden again";
}

TEST_P(PixelRendererTest, TypedKeyCostsOneImageOrPlacement) {
  // A pattern already shown costs one placement on kitty; one not shown before, one
  // compressed upload that places itself.
  struct Key {
    char letter;
    int placements;
    int uploads;
    std::size_t most_bytes;
  };
  for (const Key& key : {Key{'W', 1, 0, 64}, Key{'w', 0, 1, 160}}) {
    g.screen.put_char(static_cast<std::uint8_t>(key.letter));
    const std::string bytes = rig.show(g.state);
    EXPECT_EQ(check(rig, g.state), "") << key.letter;
    if (GetParam().protocol == PixelProtocol::kKitty) {
      EXPECT_EQ(count(bytes, "a=p"), key.placements) << bytes;
      EXPECT_EQ(count(bytes, "a=T,f=32,o=z,"), key.uploads) << bytes;
      EXPECT_EQ(count(bytes, "\x1b_G"), 1) << bytes;
      EXPECT_LE(bytes.size(), key.most_bytes) << bytes;
    } else {
      EXPECT_EQ(count(bytes, "\x1bP"), 1) << "glyph and cursor cells in one image";
    }
  }
  // Overwriting a letter with another, and the insert cursor.
  g.screen.move_cursor(5, 4);
  g.state.cursor_shape = CursorShape::kLowerFourRows;
  g.screen.put_char('X');
  rig.show(g.state);
  EXPECT_EQ(check(rig, g.state), "");
}

TEST_P(PixelRendererTest, ScrollsAndModeSwitchesLeaveNoStaleImage) {
  g.state.cursor_visible = false;
  g.screen.move_cursor(24, 1);
  g.screen.new_line();
  g.screen.new_line();
  rig.show(g.state);
  EXPECT_EQ(check(rig, g.state), "") << "after the window scrolled";
  // Back to the text mode: characters, and no image left.
  g.screen.restore_start_screen();
  ASSERT_EQ(g.state.mode, ScreenMode::kText);
  rig.show(g.state);
  for (const PixelTerminal* t : rig.models()) {
    EXPECT_EQ(t->placements(), 0u);
    EXPECT_EQ(t->lit_raster(), 0);
  }
  // And into the graphics mode again.
  g.screen.clear_screen();
  g.screen.set_graphics_mode();
  entry_form(g);
  rig.show(g.state);
  EXPECT_EQ(check(rig, g.state), "");
}

TEST_P(PixelRendererTest, RemovedImagesAreGoneAndTheNextFrameIsComplete) {
  rig.feed(rig.renderer.remove_images());
  for (const PixelTerminal* t : rig.models()) {
    EXPECT_EQ(t->images(), 0u);
    EXPECT_EQ(t->placements(), 0u);
    EXPECT_EQ(t->lit_raster(), 0);
    EXPECT_EQ(t->errors_text(), "");
  }
  rig.show(g.state);
  EXPECT_EQ(check(rig, g.state), "");
  // So is the frame after invalidate() (a resize, a continue): every image again.
  rig.renderer.invalidate();
  rig.show(g.state);
  EXPECT_EQ(check(rig, g.state), "");
}

// A new cell size (a font zoom, another monitor) gives an exact picture at once:
// kitty's old images, which it keeps at their old size, go, and so does what sixel
// images left in disorder; and without pixels no image is left.
TEST_P(PixelRendererTest, NewCellSizeRedrawsExactly) {
  for (const auto& [w, h] : {std::pair{12, 24}, std::pair{8, 16}, std::pair{GetParam().width, GetParam().height}}) {
    rig.terminal.set_cell_size(w, h);
    rig.replacing.set_cell_size(w, h);
    rig.renderer.set_pixel_support(
        PixelSupport{GetParam().protocol, w, h, GetParam().ink, GetParam().own_colours, GetParam().paper});
    rig.show(g.state);
    ASSERT_EQ(check(rig, g.state), "") << w << "x" << h;
  }
  rig.renderer.set_pixel_support(PixelSupport{});
  rig.show(g.state);
  for (const PixelTerminal* t : rig.models()) {
    EXPECT_EQ(t->placements(), 0u);
    EXPECT_EQ(t->lit_raster(), 0);
    EXPECT_EQ(t->errors_text(), "");
  }
}

// Changed cells on both sides of unchanged ones (a score and a prompt rewritten in
// place, a box edge through a row of text): the cells between keep their glyphs, also
// where an image replaces what it covers.
TEST_P(PixelRendererTest, UnchangedCellsBetweenChangedOnesStayWhole) {
  g.state.cursor_visible = false;
  g.print_at(23, 10, "SCORE: 1 OF 2 RIGHT (50%)");
  g.print_at(24, 2, "A: ASK THE MISSED ONES AGAIN   S: ANOTHER SET");
  rig.show(g.state);
  ASSERT_EQ(check(rig, g.state), "");
  g.print_at(23, 17, "2");
  g.print_at(23, 22, "3");
  g.print_at(23, 31, "67");
  g.print_at(24, 8, "a");
  g.print_at(24, 11, "e");
  g.print_at(24, 14, "m");
  rig.show(g.state);
  EXPECT_EQ(check(rig, g.state), "");
  g.screen.draw_box(95, 170, 400, 186);  // its corners and sides in rows 22 to 24
  rig.show(g.state);
  EXPECT_EQ(check(rig, g.state), "");
}

// Random boxes, text, blanked cells, scrolls and cursor moves: every frame leaves
// the terminal showing the model, as a complete redraw would.
TEST_P(PixelRendererTest, SmallChangesEqualTheModel) {
  std::mt19937 rng(20251224);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int step = 0; step < 150; ++step) {
    switch (pick(0, 6)) {
      case 0:
        g.screen.draw_box(pick(0, 639), pick(0, 199), pick(0, 639), pick(0, 199));
        break;
      case 1:
        g.print_at(pick(1, 24), pick(1, 70), pick(0, 1) == 0 ? "_____" : "ab_c");
        break;
      case 2: {
        const int row = pick(1, 25);
        const int column = pick(1, 80);
        for (int y = 0; y < 8; ++y) g.state.pixels[static_cast<std::size_t>(((row - 1) * 8 + y) * 80 + column - 1)] = 0;
        break;
      }
      case 3:
        if (pick(0, 4) == 0) {
          g.screen.move_cursor(24, 1);
          g.screen.new_line();
        }
        break;
      case 4:
        g.state.cursor_visible = pick(0, 3) != 0;
        g.state.cursor_shape = pick(0, 1) == 0 ? CursorShape::kFullCell : CursorShape::kLowerFourRows;
        break;
      default:
        g.screen.move_cursor(pick(1, 25), pick(1, 80));
        g.screen.put_char(static_cast<std::uint8_t>(pick(0x21, 0xFE)));
        break;
    }
    rig.show(g.state);
    ASSERT_EQ(check(rig, g.state), "") << "step " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, PixelRendererTest,
                         testing::Values(Profile{"Kitty10x20", PixelProtocol::kKitty, 10, 20},
                                         // a theme's colour 7 (its background and colour 0 not black)
                                         Profile{"Kitty10x20Themed", PixelProtocol::kKitty, 10, 20, 25, 0xBAC2DE},
                                         Profile{"Sixel10x20Themed", PixelProtocol::kSixel, 10, 20, 25, 0xBAC2DE},
                                         // boxes under the images in DEC line drawing
                                         Profile{"Kitty10x20Latin1", PixelProtocol::kKitty, 10, 20, 25, 0xFFFFFF, true},
                                         Profile{"Kitty7x15", PixelProtocol::kKitty, 7, 15},
                                         Profile{"Kitty24x48", PixelProtocol::kKitty, 24, 48},
                                         Profile{"Sixel10x20", PixelProtocol::kSixel, 10, 20},
                                         Profile{"Sixel6x13", PixelProtocol::kSixel, 6, 13},
                                         Profile{"Sixel16x32", PixelProtocol::kSixel, 16, 32},  // images split at 1000 px
                                         Profile{"Sixel10x20RowsBelow", PixelProtocol::kSixel, 10, 20, 26},
                                         // the terminal's own colours: a dark theme and a light one
                                         Profile{"Kitty10x20OwnDark", PixelProtocol::kKitty, 10, 20, 25, 0xCDD6F4, false,
                                                 true, 0x1E1E2E},
                                         Profile{"Kitty10x20OwnLight", PixelProtocol::kKitty, 10, 20, 25, 0x000000,
                                                 false, true, 0xFFFFFF},
                                         Profile{"Sixel10x20OwnDark", PixelProtocol::kSixel, 10, 20, 25, 0xCDD6F4, false,
                                                 true, 0x1E1E2E},
                                         Profile{"Sixel10x20OwnLight", PixelProtocol::kSixel, 10, 20, 26, 0x000000,
                                                 false, true, 0xFFFFFF}),
                         [](const testing::TestParamInfo<Profile>& p) { return std::string(p.param.name); });

// Sixel on the bottom row: where it is the terminal's last row too, its images go
// out in sixel display mode, since an image there would scroll the screen; with a row
// below it they go out at the cursor like every other row's. Both read back exact.
TEST(SixelBottomRowTest, DisplayModeOnlyWhereTheBottomRowIsTheTerminalsLast) {
  GraphicsScreen g;
  entry_form(g);
  for (const int rows : {25, 26, 40}) {
    SCOPED_TRACE(rows);
    PixelRig rig(Profile{"sixel", PixelProtocol::kSixel, 10, 20, rows});
    const std::string bytes = rig.show(g.state);
    EXPECT_EQ(count(bytes, "\x1b[?80h") > 0, rows == 25);
    EXPECT_EQ(count(bytes, "\x1b[25;1H\x1bP") > 0, rows > 25);
    EXPECT_EQ(check(rig, g.state), "");
  }
}

// An upload longer than a chunk goes in chunks (compressed, no cell image of a
// real cell size needs more than one, so the test's chunks are short), and reads back
// as the model.
TEST(KittyChunkTest, LongUploadsGoInChunks) {
  GraphicsScreen g;
  entry_form(g);
  KittyEncoder encoder(24, 48, 0xFFFFFF, 16);
  PixelTerminal terminal(24, 48);
  const std::string bytes = encoder.frame(g.state);
  terminal.feed(bytes);
  EXPECT_GT(count(bytes, "\x1b_Gq=2,m=1;"), 0);
  EXPECT_GT(count(bytes, "\x1b_Gq=2,m=0;"), 0);
  EXPECT_EQ(pixel_differences(terminal, g.state, 5, 37, 0xFF), "");
  EXPECT_EQ(terminal.errors_text(), "");
}

// The text mode stays characters on a terminal with pixels, byte for byte as on one
// without; so does the graphics mode where the probe found no pixels.
TEST(PixelRendererSwitchTest, CharactersWhereNoPixelsAreWanted) {
  ScreenState text;
  FakeConsole console;
  Screen screen{text, console};
  screen.move_cursor(3, 5);
  screen.print_text("WHAT IS THE NAME FOR THIS QUESTION SET?");
  Renderer plain;
  Renderer kitty(PixelSupport{PixelProtocol::kKitty, 10, 20});
  Renderer none(PixelSupport{});
  const std::string want = plain.frame(text);
  EXPECT_EQ(kitty.frame(text), want);
  EXPECT_EQ(none.frame(text), want);
  EXPECT_EQ(kitty.remove_images(), "") << "no image shown yet";
  GraphicsScreen g;
  entry_form(g);
  Renderer plain2;
  Renderer none2(PixelSupport{});
  EXPECT_EQ(none2.frame(g.state), plain2.frame(g.state));
  EXPECT_EQ(Renderer::removal(PixelProtocol::kKitty), KittyEncoder::kRemove);
  EXPECT_EQ(Renderer::removal(PixelProtocol::kSixel), SixelEncoder::kRemove);
  EXPECT_EQ(Renderer::removal(PixelProtocol::kNone), "");
}

}  // namespace
}  // namespace torgen::test
