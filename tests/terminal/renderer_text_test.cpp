// The renderer in the text mode, read back through a terminal emulator: glyphs,
// colours, incremental frames, the scroll and the cursor.
#include <gtest/gtest.h>

#include <random>

#include "terminal/renderer_check.h"
#include "screen/cp437.h"
#include "support/picture.h"

namespace torgen::test {
namespace {

// A text screen with `text` from (row, column) on.
void put_text(ScreenState& s, int row, int column, std::string_view text) {
  for (char c : text) s.cell(row, column++).code = static_cast<std::uint8_t>(c);
}

TEST(RendererTextTest, EveryCodeShowsItsGlyphInLightGreyOnBlack) {
  ScreenState s;
  for (int code = 0; code < 256; ++code) s.cell(1 + code / 80, 1 + code % 80).code = static_cast<std::uint8_t>(code);
  RenderedTerminal t;
  t.terminal.feed("\x1b[1;31;47mleft over\r\n\x1b[2;5HGARBAGE");  // whatever the terminal showed before
  t.show(s);
  EXPECT_TRUE(only_text_and_escapes(t.last));
  for (int code = 0; code < 256; ++code) {
    const int row = 1 + code / 80;
    const int column = 1 + code % 80;
    EXPECT_EQ(t.terminal.code_point(row, column), cp437_to_unicode(static_cast<std::uint8_t>(code))) << code;
  }
  EXPECT_EQ(t.terminal.text(), text_picture(s, 1, 25));
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(t.terminal.foreground(row, column), 7) << row << "," << column;
      ASSERT_EQ(t.terminal.background(row, column), 0) << row << "," << column;
    }
  }
}

TEST(RendererTextTest, NothingChangedSendsNothingAndInvalidateRedraws) {
  ScreenState s;
  put_text(s, 3, 3, "HELLO");
  RenderedTerminal t;
  t.show(s);
  EXPECT_EQ(t.show(s), "");
  t.renderer.invalidate();
  t.terminal.feed("\x1b[H\x1b[2Jjunk");
  EXPECT_NE(t.show(s), "");
  EXPECT_EQ(t.terminal.text(), text_picture(s, 1, 25));
}

TEST(RendererTextTest, OneChangedCellIsTheCharacterAndAMove) {
  ScreenState s;
  RenderedTerminal t;
  t.show(s);
  s.cell(10, 20).code = 'X';
  t.show(s);
  EXPECT_EQ(t.last, "\x1b[10;20HX");
  EXPECT_EQ(t.terminal.cell(10, 20), "X");
}

TEST(RendererTextTest, FullScrollMovesTheWindowAndKeepsRow25) {
  ScreenState s;
  for (int row = 1; row <= 25; ++row) put_text(s, row, 1, std::string(60, static_cast<char>('A' + row)));
  RenderedTerminal t;
  t.show(s);
  // The text window scrolls up one row; row 25 stays.
  for (int row = 1; row < 24; ++row) {
    for (int column = 1; column <= 80; ++column) s.cell(row, column) = s.cell(row + 1, column);
  }
  for (int column = 1; column <= 80; ++column) s.cell(24, column) = Cell{};
  put_text(s, 24, 1, "new bottom line");
  t.show(s);
  EXPECT_TRUE(only_text_and_escapes(t.last));
  EXPECT_NE(t.last.find("\x1b[1;24r"), std::string::npos);  // sent as a scroll, not redrawn
  EXPECT_EQ(t.terminal.text(), text_picture(s, 1, 25));
  // The terminal's whole screen scrolls normally again afterwards.
  t.terminal.feed("\x1b[25;1H\x1b" "D");
  EXPECT_EQ(t.terminal.row_text(24), std::string(60, 'Z'));
}

// Random edits, scrolls, cursor changes and mode switches: every incremental frame
// leaves the terminal as a complete redraw of the same state would.
TEST(RendererPropertyTest, IncrementalFramesEqualAFullRedraw) {
  std::mt19937 rng(20240611);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  ScreenState s;
  RenderedTerminal incremental;
  for (int step = 0; step < 300; ++step) {
    switch (pick(0, 9)) {
      case 0: {  // scroll the window
        for (int row = 1; row < 24; ++row) {
          for (int column = 1; column <= 80; ++column) {
            s.cell(row, column) = s.cell(row + 1, column);
            for (int y = 0; y < 8; ++y) {
              s.pixels[static_cast<std::size_t>(((row - 1) * 8 + y) * 80 + column - 1)] =
                  s.pixels[static_cast<std::size_t>((row * 8 + y) * 80 + column - 1)];
            }
          }
        }
        for (int column = 1; column <= 80; ++column) {
          s.cell(24, column) = Cell{};
          for (int y = 184; y < 192; ++y) s.pixels[static_cast<std::size_t>(y * 80 + column - 1)] = 0;
        }
        break;
      }
      case 1:  // a mode switch
        if (pick(0, 3) == 0) s.mode = s.mode == ScreenMode::kText ? ScreenMode::kGraphics : ScreenMode::kText;
        break;
      case 2:
        s.cursor_visible = pick(0, 1) == 1;
        s.cursor_shape = static_cast<CursorShape>(pick(0, 3));
        s.cursor_row = pick(1, 25);
        s.cursor_column = pick(1, 81);
        break;
      case 3: {  // a line of pixels
        const int y = pick(0, 199);
        for (int x = pick(0, 300), end = pick(x, 639); x <= end; ++x) s.set_pixel(x, y, true);
        break;
      }
      default: {  // a few cells, and the glyphs in the pixel plane
        for (int n = pick(1, 30); n > 0; --n) {
          const int row = pick(1, 25);
          const int column = pick(1, 80);
          const auto code = static_cast<std::uint8_t>(pick(0, 3) == 0 ? pick(0, 255) : pick(0x20, 0x7E));
          s.cell(row, column).code = code;
          for (int y = 0; y < 8; ++y) {
            s.pixels[static_cast<std::size_t>(((row - 1) * 8 + y) * 80 + column - 1)] =
                static_cast<std::uint8_t>(pick(0, 4) == 0 ? pick(0, 255) : 0);
          }
        }
      }
    }
    incremental.show(s);
    ASSERT_TRUE(only_text_and_escapes(incremental.last)) << "step " << step;
    RenderedTerminal full;
    full.show(s);
    ASSERT_EQ(incremental.terminal.text(), full.terminal.text()) << "step " << step;
    ASSERT_EQ(incremental.terminal.cursor_visible(), full.terminal.cursor_visible()) << "step " << step;
    if (s.cursor_visible) {
      ASSERT_EQ(incremental.terminal.cursor_row(), full.terminal.cursor_row()) << "step " << step;
      ASSERT_EQ(incremental.terminal.cursor_column(), full.terminal.cursor_column()) << "step " << step;
      ASSERT_EQ(incremental.terminal.cursor_shape(), full.terminal.cursor_shape()) << "step " << step;
      ASSERT_EQ(incremental.terminal.cursor_blink(), full.terminal.cursor_blink()) << "step " << step;
    }
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        if (full.terminal.code_point(row, column) == U' ') continue;
        ASSERT_EQ(incremental.terminal.foreground(row, column), full.terminal.foreground(row, column))
            << "step " << step << " at " << row << "," << column;
      }
    }
  }
}

// The cursor: shown only while the state says so, in its shape, at its place.
struct CursorCase {
  const char* name;
  CursorShape shape;
  int vterm_shape;  // VTERM_PROP_CURSORSHAPE: 1 block, 2 underline
  bool blink;
};

// How a case shows in test listings and failure messages.
[[maybe_unused]] void PrintTo(const CursorCase& c, std::ostream* os) { *os << c.name; }

class RendererCursorTest : public testing::TestWithParam<CursorCase> {};

TEST_P(RendererCursorTest, ShapeVisibilityAndPlace) {
  const CursorCase& c = GetParam();
  ScreenState s;
  RenderedTerminal t;
  t.show(s);
  EXPECT_FALSE(t.terminal.cursor_visible());
  s.cursor_visible = true;
  s.cursor_shape = c.shape;
  s.cursor_row = 7;
  s.cursor_column = 81;  // wrap pending: shown in column 80
  t.show(s);
  EXPECT_TRUE(t.terminal.cursor_visible());
  EXPECT_EQ(t.terminal.cursor_shape(), c.vterm_shape);
  EXPECT_EQ(t.terminal.cursor_blink(), c.blink);
  EXPECT_EQ(t.terminal.cursor_row(), 7);
  EXPECT_EQ(t.terminal.cursor_column(), 80);
  s.cursor_visible = false;
  t.show(s);
  EXPECT_FALSE(t.terminal.cursor_visible());
}

INSTANTIATE_TEST_SUITE_P(Shapes, RendererCursorTest,
                         testing::Values(CursorCase{"TextOverwrite", CursorShape::kUnderline, 2, true},
                                         CursorCase{"TextInsert", CursorShape::kLowerHalf, 1, true},
                                         CursorCase{"GraphicsOverwrite", CursorShape::kFullCell, 1, false},
                                         CursorCase{"GraphicsInsert", CursorShape::kLowerFourRows, 2, false}),
                         [](const testing::TestParamInfo<CursorCase>& param) { return std::string(param.param.name); });

TEST(RendererCursorTest, TypingWithTheCursorShownNeitherHidesNorResendsIt) {
  ScreenState s;
  s.cursor_visible = true;
  s.cursor_row = 5;
  s.cursor_column = 4;
  RenderedTerminal t;
  t.show(s);
  // A typed character: the cell and the cursor one column on.
  s.cell(5, 4).code = 'A';
  s.cursor_column = 5;
  t.show(s);
  EXPECT_EQ(t.last, "A");
  // Insert mode: only the shape changes.
  s.cursor_shape = CursorShape::kLowerHalf;
  EXPECT_EQ(t.show(s), "\x1b[1 q");
  // A change elsewhere: drawn, and the cursor moved back without hiding it.
  s.cell(20, 70).code = 'Z';
  t.show(s);
  EXPECT_EQ(t.last.find("\x1b[?25"), std::string::npos);
  EXPECT_EQ(t.terminal.cell(20, 70), "Z");
  EXPECT_EQ(t.terminal.cursor_row(), 5);
  EXPECT_EQ(t.terminal.cursor_column(), 5);
  EXPECT_TRUE(t.terminal.cursor_visible());
}

}  // namespace
}  // namespace torgen::test
