// Where output goes besides the cells: redirected standard output, printer echo, the
// plain console text of the error report, and the start-up screen at the end of a run.
#include <string>

#include "screen_fixture.h"

namespace torgen::test {
namespace {

// Follows text to the places it can reach: the cells, the console's output and the printer. With
// output_console false, text goes out as bytes and leaves cells and cursor alone, while clearing,
// mode switch, cursor moves and boxes still change the model. The print calls turn each CR or LF
// into CR LF on their way to a stream or printer, but console_write sends its text to a stream as
// it stands. The last tests cover what restore_start_screen undoes.
class Redirected : public ScreenTest {
 protected:
  Redirected() : ScreenTest(/*output_console=*/false) {}
};

TEST_F(Redirected, TextGoesOutAsBytesWithCrLfLineEndsAndTheCursorStays) {
  screen.move_cursor(5, 70);
  // The text has 38 characters and only 11 columns remain from column 70, so on a screen it would
  // not fit.
  screen.print_line("WHAT IS THE NAME FOR THIS QUESTION SET");  // no room check on a stream
  screen.print_text("a\nb\rc");
  screen.put_char(7);
  screen.put_char(9);
  screen.put_char(12);
  screen.put_char(0x81);
  screen.new_line();
  screen.beep();
  EXPECT_EQ(console.output, std::string("WHAT IS THE NAME FOR THIS QUESTION SET\r\na\r\nb\r\nc\a\t\f\x81\r\n\a"));
  expect_cursor(5, 70);
  EXPECT_EQ(text_picture(state, 1, 25), rows_picture({}, 25));
}

TEST_F(Redirected, ScreenOperationsUpdateTheModelAndWriteNothing) {
  screen.clear_screen();
  screen.set_graphics_mode();
  screen.move_cursor(3, 4);
  screen.draw_box(0, 0, 9, 9);
  EXPECT_TRUE(console.output.empty());
  EXPECT_EQ(state.mode, ScreenMode::kGraphics);
  expect_cursor(3, 4);
  // The outline of a 10 x 10 box: 4 * 10 less the 4 corners counted twice.
  EXPECT_EQ(lit_pixels(state), 36);
}

TEST_F(Redirected, ConsoleTextGoesOutAsItIs) {
  screen.console_write("Illegal function call\r\n\a*Break*");
  EXPECT_EQ(console.output, "Illegal function call\r\n\a*Break*");
}

TEST_F(ScreenTest, PrinterEchoSendsEveryCodeAndCrLfForLineEnds) {
  screen.printer_echo = true;
  screen.print_line("AB");
  screen.put_char(10);
  screen.put_char(13);
  screen.put_char(9);
  screen.put_char(7);
  screen.new_line();
  // Columns 75 to 80 hold six of the ten digits, so the screen puts them all on row 2. The printer
  // gets no line end for that move.
  screen.move_cursor(1, 75);
  screen.print_text("0123456789");  // the room check and the wrap are the screen's own
  EXPECT_EQ(console.printer, "AB\r\n\r\n\r\n\t\a\r\n0123456789");
  EXPECT_EQ(text_picture(state, 1, 2), "AB\n0123456789");
}

TEST_F(ScreenTest, PrinterEchoOffSendsNothing) {
  screen.print_line("AB");
  screen.put_char('x');
  EXPECT_TRUE(console.printer.empty());
}

TEST_F(Redirected, PrinterEchoAlsoWorksOnAStream) {
  screen.printer_echo = true;
  screen.print_line("Q\rR");
  EXPECT_EQ(console.output, "Q\r\nR\r\n");
  EXPECT_EQ(console.printer, "Q\r\nR\r\n");
}

TEST_F(ScreenTest, ConsoleTextDrawsGlyphsWithCrLfAndBell) {
  screen.move_cursor(10, 5);
  // CR LF goes to column 1 of the next row, but LF alone keeps the column: after "cd" the cursor
  // is in column 3, and there "ef" starts. The bell is the only byte sent to the console.
  screen.console_write("ab\r\ncd\nef\a");
  EXPECT_EQ(text_picture(state, 10, 12), "    ab\ncd\n  ef");
  expect_cursor(12, 5);
  EXPECT_EQ(console.output, "\a");
}

TEST_F(ScreenTest, ConsoleTextScrollsAtTheWindowBottomAndFromRow25) {
  label_rows();
  screen.move_cursor(24, 1);
  screen.console_write("one\r\n");
  EXPECT_EQ(text_picture(state, 22, 25), "W\none\n\nY");
  // A line end on row 25 scrolls the window and leaves row 25 as it is. The cursor goes to row 24
  // and keeps column 6, since no CR was sent.
  screen.move_cursor(25, 3);
  screen.console_write("two\n");
  EXPECT_EQ(text_picture(state, 21, 25), "W\none\n\n\nY two");
  expect_cursor(24, 6);
}

TEST_F(ScreenTest, ConsoleTextWrapsAfterColumn80) {
  screen.move_cursor(2, 78);
  // Three columns are left, so the text is split after "Bre"; console text has no room check that
  // would move it whole to the next row.
  screen.console_write("Break*");
  EXPECT_EQ(text_picture(state, 2, 3), std::string(77, ' ') + "Bre\nak*");
  expect_cursor(3, 4);
}

TEST_F(ScreenTest, RestoreDoesNothingWhenTheScreenWasNotUsed) {
  // Written straight into the state, so the Screen does not count as used and the letter must
  // survive.
  state.cell(25, 1).code = 'k';
  screen.restore_start_screen();
  EXPECT_EQ(state.cell(25, 1).code, 'k');
  EXPECT_FALSE(state.cursor_visible);
}

TEST_F(ScreenTest, RestoreFromTheGraphicsModeGoesBackToAClearTextScreen) {
  state.startup.cursor_shape = CursorShape::kLowerHalf;
  state.cell(3, 3).code = 'k';
  screen.set_graphics_mode();
  screen.draw_box(0, 0, 639, 199);
  screen.move_cursor(12, 12);
  screen.print_text("X");
  screen.hide_cursor();
  screen.restore_start_screen();
  EXPECT_EQ(state.mode, ScreenMode::kText);
  EXPECT_EQ(text_picture(state, 1, 25), rows_picture({}, 25));
  expect_cursor(1, 1);
  EXPECT_TRUE(state.cursor_visible);
  EXPECT_EQ(state.cursor_shape, CursorShape::kLowerHalf);
}

TEST_F(ScreenTest, RestoreInTheStartModeBlanksOnlyRow25) {
  state.startup.cursor_shape = CursorShape::kLowerHalf;
  label_rows();
  screen.move_cursor(25, 10);
  screen.print_text("status");
  screen.move_cursor(20, 6);
  screen.restore_start_screen();
  // The start mode was never left, so rows 1 to 24 and the cursor stay. Row 25 loses both its
  // label Y and the status text.
  EXPECT_EQ(text_picture(state, 23, 25), "W\nX\n");
  expect_cursor(20, 6);
  EXPECT_TRUE(state.cursor_visible);
  EXPECT_EQ(state.cursor_shape, CursorShape::kLowerHalf);
}

}  // namespace
}  // namespace torgen::test
