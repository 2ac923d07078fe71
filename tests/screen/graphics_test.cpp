// The graphics mode: the mode switch, opaque 8 x 8 characters, scrolling of the pixel
// plane, box outlines with clipping, and the graphics position, seen as pixel pictures.
#include <string>

#include "screen/font8x8.h"
#include "screen_fixture.h"

namespace torgen::test {
namespace {

class Graphics : public ScreenTest {
 protected:
  Graphics() { screen.set_graphics_mode(); }
};

TEST(GraphicsMode, FirstSwitchClearsEverythingAndHomesTheCursor) {
  ScreenState state;
  FakeConsole console;
  Screen screen(state, console);
  // Pixels, position and cursor are all disturbed first, so the checks below cannot pass on values
  // that a fresh state already has.
  state.pixels.fill(0xA5);
  state.graphics_x = 7;
  screen.move_cursor(9, 9);
  screen.set_graphics_mode();
  EXPECT_EQ(state.mode, ScreenMode::kGraphics);
  EXPECT_EQ(lit_pixels(state), 0);
  EXPECT_EQ(state.cursor_row, 1);
  EXPECT_EQ(state.cursor_column, 1);
  // The position goes to the centre of the 640 x 200 plane.
  EXPECT_EQ(state.graphics_x, 320);
  EXPECT_EQ(state.graphics_y, 100);
  EXPECT_EQ(state.window_top, 1);
  // Row 25 is outside the scrolling window, which the scrolling tests below rely on.
  EXPECT_EQ(state.window_bottom, 24);
  EXPECT_EQ(state.foreground, 1);
  EXPECT_EQ(state.background, 0);
}

TEST_F(Graphics, SecondSwitchClearsNothingAndKeepsTheCursor) {
  screen.draw_box(10, 10, 100, 50);
  screen.move_cursor(5, 6);
  // A copy of the whole plane, taken before the switch, to compare with afterwards.
  const auto before = state.pixels;
  screen.set_graphics_mode();
  EXPECT_EQ(state.pixels, before);
  expect_cursor(5, 6);
  EXPECT_EQ(state.graphics_x, 100);  // the position of the box stays too
}

TEST_F(Graphics, TextOverEdgesErasesThemInItsCellsOnly) {
  screen.draw_box(0, 0, 639, 199);
  screen.draw_box(0, 3, 639, 3);  // a line through row 1
  screen.move_cursor(1, 1);
  screen.print_text("A\xC4");
  EXPECT_EQ(cell_picture(state, 1, 1), glyph_picture('A'));
  EXPECT_EQ(cell_picture(state, 1, 2), glyph_picture(0xC4));
  // The third cell holds no text and still shows both lines, at 0 and 3. In the first two cells
  // the dark pixels of the glyphs have erased them, and the left edge as well.
  EXPECT_EQ(pixel_picture(state, 0, 0, 23, 7),
            "..##............########\n"
            ".####...................\n"
            "##..##..................\n"
            "##..##..........########\n"
            "######..########........\n"
            "##..##..................\n"
            "##..##..................\n"
            "........................");
}

TEST_F(Graphics, BoxOverTextSetsItsEdgeOverTheGlyph) {
  screen.move_cursor(2, 2);
  screen.print_text("A");
  // Column 2 covers x = 8 to 15, so x = 9 is the second pixel of each row in the cell. The edge
  // adds to the glyph and erases nothing.
  screen.draw_box(9, 0, 9, 199);
  EXPECT_EQ(cell_picture(state, 2, 2),
            ".###....\n"
            ".####...\n"
            "##..##..\n"
            "##..##..\n"
            "######..\n"
            "##..##..\n"
            "##..##..\n"
            ".#......");
}

TEST_F(Graphics, FullScreenBoxIsTheBorderPixelsOnly) {
  screen.draw_box(0, 0, 639, 199);
  // Two edges of 640 and two of 200, less the 4 corners counted twice: 1280 + 400 - 4 = 1676.
  EXPECT_EQ(lit_pixels(state), 1676);
  for (int y = 0; y < ScreenState::kHeight; ++y)
    for (int x = 0; x < ScreenState::kWidth; ++x)
      ASSERT_EQ(state.pixel(x, y), x == 0 || x == 639 || y == 0 || y == 199) << x << "," << y;
  EXPECT_EQ(pixel_picture(state, 636, 196, 639, 199),
            "...#\n"
            "...#\n"
            "...#\n"
            "####");  // the bottom edge lies in row 25
  EXPECT_EQ(state.graphics_x, 639);
  EXPECT_EQ(state.graphics_y, 199);
}

TEST_F(Graphics, CornersInEitherOrderGiveTheSameOutline) {
  ScreenState other;
  FakeConsole other_console;
  Screen other_screen(other, other_console);
  other_screen.set_graphics_mode();
  // The lower right corner comes first here and the upper left one first in the other screen. The
  // pixels must agree, while each position follows its own second corner.
  screen.draw_box(620, 49, 20, 28);
  other_screen.draw_box(20, 28, 620, 49);
  EXPECT_EQ(state.pixels, other.pixels);
  // The box is 620 - 20 + 1 = 601 wide and 49 - 28 + 1 = 22 high, with the 4 corners counted once.
  EXPECT_EQ(lit_pixels(state), 2 * 601 + 2 * 22 - 4);
  EXPECT_EQ(state.graphics_x, 20);
  EXPECT_EQ(state.graphics_y, 28);
  EXPECT_EQ(other.graphics_x, 620);
  EXPECT_EQ(other.graphics_y, 49);
}

TEST_F(Graphics, EdgesAreClippedToTheScreen) {
  screen.draw_box(-10, 100, 700, 150);
  for (int x = 0; x < ScreenState::kWidth; ++x) {
    EXPECT_TRUE(state.pixel(x, 100));
    EXPECT_TRUE(state.pixel(x, 150));
  }
  EXPECT_EQ(lit_pixels(state), 2 * 640);  // neither vertical edge is on the screen
  // Only the drawing is clipped: the position keeps x = 700, beyond the last column 639.
  EXPECT_EQ(state.graphics_x, 700);
  EXPECT_EQ(state.graphics_y, 150);

  screen.clear_screen();
  screen.draw_box(-50, -50, -1, 300);  // wholly left of the screen
  screen.draw_box(5, 210, 30, 250);    // wholly below it
  EXPECT_EQ(lit_pixels(state), 0);
  // Only the corner at (630, 195) is visible, with 10 pixels of the top edge (630 to 639) and 5 of
  // the left edge (195 to 199). The other two edges are cut away, not moved to the border.
  screen.draw_box(630, 195, 650, 205);  // one corner on the screen
  EXPECT_EQ(pixel_picture(state, 626, 192, 639, 199),
            "..............\n"
            "..............\n"
            "..............\n"
            "....##########\n"
            "....#.........\n"
            "....#.........\n"
            "....#.........\n"
            "....#.........");
}

TEST_F(Graphics, BoxesWithSharedCoordinatesAreLinesOrAPixel) {
  // Here the top and bottom edges fall on the same pixels. Drawing must set pixels and not toggle
  // them, or the second edge would wipe out the first.
  screen.draw_box(3, 2, 7, 2);
  screen.draw_box(1, 0, 1, 3);
  screen.draw_box(9, 4, 9, 4);
  EXPECT_EQ(pixel_picture(state, 0, 0, 10, 4),
            ".#.........\n"
            ".#.........\n"
            ".#.#####...\n"
            ".#.........\n"
            ".........#.");
}

TEST(GraphicsMode, BoxInTheTextModeIsError5AndDrawsNothing) {
  ScreenState state;
  FakeConsole console;
  Screen screen(state, console);
  EXPECT_EQ(error_of([&] { screen.draw_box(0, 0, 639, 199); }), err::kIllegalFunctionCall);
  EXPECT_EQ(lit_pixels(state), 0);
  // The position is still the initial one and the screen does not count as used, so the error
  // comes before any change.
  EXPECT_EQ(state.graphics_x, 320);
  EXPECT_FALSE(state.screen_used);
}

TEST_F(Graphics, ScrollingMovesEdgesUp8LinesAndLeavesRow25) {
  screen.draw_box(0, 0, 639, 199);
  screen.draw_box(4, 9, 12, 13);  // a box in row 2
  // The cursor has to be on the window's last row: from there a line end scrolls instead of moving
  // down.
  screen.move_cursor(24, 1);
  const std::string bottom_before = pixel_picture(state, 0, 192, 639, 199);
  screen.new_line();
  EXPECT_EQ(pixel_picture(state, 0, 0, 15, 8),
            "#...............\n"  // the top edge is gone
            "#...#########...\n"  // the small box, 8 lines higher
            "#...#.......#...\n"
            "#...#.......#...\n"
            "#...#.......#...\n"
            "#...#########...\n"
            "#...............\n"
            "#...............\n"
            "#...............");
  EXPECT_EQ(pixel_picture(state, 0, 182, 3, 199),
            "#...\n"
            "#...\n"  // line 183: the last line moved up
            "....\n"  // 184..191: row 24, blank
            "....\n"
            "....\n"
            "....\n"
            "....\n"
            "....\n"
            "....\n"
            "....\n"
            "#...\n"  // 192..199: row 25, untouched
            "#...\n"
            "#...\n"
            "#...\n"
            "#...\n"
            "#...\n"
            "#...\n"
            "####");
  EXPECT_EQ(pixel_picture(state, 0, 192, 639, 199), bottom_before);
  expect_cursor(24, 1);
}

TEST_F(Graphics, PrintLineOnRow25KeepsItsPixelsAndScrollsTheWindow) {
  screen.move_cursor(2, 1);
  screen.print_text("B");
  // Row 25 lies below the window, so the line end after the Z scrolls rows 1 to 24 and puts the
  // cursor on row 24. The B moves from row 2 to row 1, and the Z stays where it was printed.
  screen.move_cursor(25, 1);
  screen.print_line("Z");
  EXPECT_EQ(cell_picture(state, 25, 1), glyph_picture('Z'));
  EXPECT_EQ(cell_picture(state, 1, 1), glyph_picture('B'));
  EXPECT_EQ(cell_picture(state, 2, 1), glyph_picture(' '));
  expect_cursor(24, 1);
}

TEST_F(Graphics, ClearScreenBlanksAllPixelsAndCentresThePosition) {
  screen.draw_box(0, 0, 639, 199);
  screen.move_cursor(25, 80);
  screen.clear_screen();
  EXPECT_EQ(lit_pixels(state), 0);
  EXPECT_EQ(state.graphics_x, 320);
  EXPECT_EQ(state.graphics_y, 100);
  expect_cursor(1, 1);
  EXPECT_EQ(state.mode, ScreenMode::kGraphics);
}

TEST_F(Graphics, ResetStateCentresThePositionAndLeavesThePicture) {
  screen.draw_box(10, 20, 30, 40);
  screen.move_cursor(7, 7);
  screen.print_text("Q");
  const auto pixels = state.pixels;
  screen.reset_state();
  EXPECT_EQ(state.pixels, pixels);
  EXPECT_EQ(state.mode, ScreenMode::kGraphics);
  // The cursor is where printing the Q left it: a reset moves the graphics position only.
  expect_cursor(7, 8);
  EXPECT_EQ(state.graphics_x, 320);
  EXPECT_EQ(state.graphics_y, 100);
}

// In the text mode the odd position 5 must survive, and the call must not mark the screen as used,
// since restore_start_screen acts on that mark.
TEST(TextMode, ResetStateChangesNothing) {
  ScreenState state;
  FakeConsole console;
  Screen screen(state, console);
  state.graphics_x = 5;
  state.cell(3, 3).code = 'k';
  screen.reset_state();
  EXPECT_EQ(state.graphics_x, 5);
  EXPECT_EQ(state.cell(3, 3).code, 'k');
  EXPECT_FALSE(state.screen_used);
}

}  // namespace
}  // namespace torgen::test
