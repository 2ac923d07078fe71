// Text output in the text mode: the room check, wrapping, line ends, scrolling, the
// screen control codes and the cursor limits, seen as text pictures of the cells.
#include <string>
#include <vector>

#include "screen_fixture.h"

namespace torgen::test {
namespace {

using TextOutput = ScreenTest;

// A run of `count` 'x' characters starting at `column` of `row`.
struct TextRun {
  // Row and column count from 1; the expected picture subtracts 1 from each to get an index and an
  // indent.
  int row, column, count;
};

struct PrintCase {
  const char* name;
  int row, column;  // where move_cursor puts the cursor first
  int length;       // of a text of 'x'
  bool line;        // print_line instead of print_text
  // At most one run for a row: the test assigns the row's whole string, so a second run there
  // would replace the first.
  std::vector<TextRun> runs;
  // An end column of 81 means that column 80 has been written and the wrap to the next row is
  // still pending.
  int end_row, end_column;
};

// How a case shows in test listings and failure messages.
[[maybe_unused]] void PrintTo(const PrintCase& c, std::ostream* os) { *os << c.name; }

class Printing : public TextOutput, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(Printing, LaysTheTextOutAndLeavesTheCursorBehindIt) {
  const PrintCase& c = GetParam();
  screen.move_cursor(c.row, c.column);
  const std::string text(static_cast<std::size_t>(c.length), 'x');
  if (c.line)
    screen.print_line(text);
  else
    screen.print_text(text);

  // The whole screen is compared, and rows without a run are expected blank, so a stray character
  // on another row fails the case too.
  std::vector<std::string> rows(ScreenState::kRows);
  for (const TextRun& r : c.runs)
    rows[static_cast<std::size_t>(r.row - 1)] =
        std::string(static_cast<std::size_t>(r.column - 1), ' ') + std::string(static_cast<std::size_t>(r.count), 'x');
  EXPECT_EQ(text_picture(state, 1, 25), rows_picture(rows, 25));
  expect_cursor(c.end_row, c.end_column);
}

// The room check compares the text's length with the columns left in the row. From column 50, 31
// are left, so 40 characters start on the next row and end with the cursor in column 41. From
// column 30, 51 are left, so 100 characters move to row 9, fill it and put 20 on row 10. A
// 90-character text already in column 1 stays on its row. In the first case 71 characters fill
// columns 10 to 80 exactly, and the line end then moves down one row, not two.
INSTANTIATE_TEST_SUITE_P(
    Cases, Printing,
    ::testing::Values(
        PrintCase{"LineFillingTheRestOfTheRow", 10, 10, 71, true, {{10, 10, 71}}, 11, 1},
        PrintCase{"TooLongForTheRestStartsOnTheNextRow", 5, 50, 40, false, {{6, 1, 40}}, 6, 41},
        PrintCase{"LongerThanARowWrapsFromColumn1", 3, 1, 90, false, {{3, 1, 80}, {4, 1, 10}}, 4, 11},
        PrintCase{"EndingInColumn80LeavesTheWrapPending", 3, 1, 80, false, {{3, 1, 80}}, 3, 81},
        PrintCase{"OneCharacterInColumn80Fits", 3, 80, 1, false, {{3, 80, 1}}, 3, 81},
        PrintCase{"TwoCharactersInColumn80MoveOn", 3, 80, 2, false, {{4, 1, 2}}, 4, 3},
        PrintCase{"EmptyTextAlwaysFits", 3, 80, 0, false, {}, 3, 80},
        PrintCase{"EmptyLineIsOnlyALineEnd", 7, 5, 0, true, {}, 8, 1},
        PrintCase{"LongerThanARowFromTheMiddleWrapsAfterTheRoomCheck", 8, 30, 100, true,
                  {{9, 1, 80}, {10, 1, 20}}, 11, 1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(TextOutput, CellsTakeTheCodeAndTheTextAttribute) {
  // The cell gets an attribute of its own first, so the check shows that printing sets the
  // attribute as well as the code.
  state.cell(2, 3).attribute = 0x70;
  screen.move_cursor(2, 3);
  screen.print_text("Hi");
  EXPECT_EQ(state.cell(2, 3), (Cell{'H', kTextAttribute}));
  EXPECT_EQ(state.cell(2, 4), (Cell{'i', kTextAttribute}));
}

TEST_F(TextOutput, PrintLineOnRow24ScrollsTheWindowAndLeavesRow25) {
  label_rows();
  screen.move_cursor(24, 1);
  // The text replaces X on row 24. The line end then scrolls rows 1 to 24 up by one: A is lost,
  // the text moves to row 23 and the cursor stays on the blanked row 24.
  screen.print_line("new");
  EXPECT_EQ(text_picture(state, 1, 25),
            rows_picture({"B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T",
                          "U", "V", "W", "new", "", "Y"},
                         25));
  expect_cursor(24, 1);
}

TEST_F(TextOutput, PrintLineOnRow25WritesThereThenScrollsTheWindowOnly) {
  label_rows();
  screen.move_cursor(25, 1);
  // Row 25 lies outside the scrolling window, so the text stays there over the Y while the line
  // end moves X up to row 23 and takes the cursor to row 24.
  screen.print_line("end");
  EXPECT_EQ(text_picture(state, 1, 25),
            rows_picture({"B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T",
                          "U", "V", "W", "X", "", "end"},
                         25));
  expect_cursor(24, 1);
}

TEST_F(TextOutput, WrapOnRow25ContinuesOnTheWindowBottom) {
  label_rows();
  screen.move_cursor(25, 76);
  // Five characters fill columns 76 to 80 and leave the wrap pending. The sixth comes in a call of
  // its own, because a six-character text would meet the room check before anything was written on
  // row 25.
  screen.print_text("12345");
  screen.print_text("6");
  EXPECT_EQ(text_picture(state, 23, 25), "X\n6\nY" + std::string(74, ' ') + "12345");
  expect_cursor(24, 2);
}

TEST_F(TextOutput, EmptyTextAfterAFullRow25ChangesNothing) {
  label_rows();
  screen.move_cursor(25, 80);
  screen.print_text("+");
  // The wrap is still pending in column 81; an empty text must not carry it out, or the window
  // would scroll.
  screen.print_text("");
  EXPECT_EQ(text_picture(state, 24, 25), "X\nY" + std::string(78, ' ') + "+");
  expect_cursor(25, 81);
}

TEST(ScreenStart, ACursorOnRow25MovesToRow24AndTheFirstOutputScrolls) {
  ScreenState state;
  FakeConsole console;
  for (int row = 1; row <= ScreenState::kRows; ++row) state.cell(row, 1).code = static_cast<std::uint8_t>('A' + row - 1);
  state.cursor_row = 25;
  // The constructor itself is under test, so the state is prepared before the screen is made. It
  // moves the cursor off row 25 but leaves the cells alone; the scroll waits for the first output.
  Screen screen(state, console);
  EXPECT_EQ(state.cursor_row, 24);
  EXPECT_EQ(text_picture(state, 23, 25), "W\nX\nY");
  screen.print_text("x");
  EXPECT_EQ(text_picture(state, 22, 25), "W\nX\nx\nY");
  EXPECT_EQ(state.cursor_row, 24);
  EXPECT_EQ(state.cursor_column, 2);
  EXPECT_TRUE(state.screen_used);
  // The scroll happens once: the second character continues on row 24 behind the first.
  screen.print_text("y");
  EXPECT_EQ(text_picture(state, 22, 25), "W\nX\nxy\nY");
}

TEST_F(TextOutput, MoveCursorTakesRows1To25AndColumns1To80) {
  for (auto [row, column] : {std::pair{25, 1}, {1, 80}, {25, 80}, {1, 1}}) {
    screen.move_cursor(row, column);
    expect_cursor(row, column);
  }
  // The cursor is parked away from the limits so that a refused move that changed just one
  // coordinate, such as the row of {1, 81}, would show.
  screen.move_cursor(7, 8);
  for (const std::pair<int, int>& at : {std::pair{0, 1}, {26, 1}, {1, 0}, {1, 81}, {-1, 5}, {300, 1}, {1, 256}}) {
    EXPECT_EQ(error_of([&] { screen.move_cursor(at.first, at.second); }), err::kIllegalFunctionCall)
        << at.first << "," << at.second;
    expect_cursor(7, 8);
  }
}

TEST_F(TextOutput, MoveCursorCancelsAPendingWrap) {
  screen.move_cursor(3, 1);
  screen.print_text(std::string(80, '-'));
  // Column 80 is already written and the wrap pending. Moving back there drops the wrap, so the
  // plus sign replaces the last dash instead of starting row 4.
  screen.move_cursor(3, 80);
  screen.print_text("+");
  EXPECT_EQ(text_picture(state, 3, 4), std::string(79, '-') + "+\n");
  expect_cursor(3, 81);
}

TEST_F(TextOutput, ClearScreenBlanksEveryRowAndHomesTheCursor) {
  label_rows();
  // The last cell of row 25 is marked because scrolling leaves that row alone, while clearing has
  // to reach it.
  state.cell(25, 80).code = '#';
  screen.move_cursor(12, 40);
  screen.clear_screen();
  for (const Cell& cell : state.cells) EXPECT_EQ(cell, (Cell{' ', kTextAttribute}));
  expect_cursor(1, 1);
}

// Control codes and what put_char does to the cursor, from a given place.
struct ControlCase {
  std::uint8_t code;
  int row, column;
  int end_row, end_column;
};

// How a case shows in test listings and failure messages.
[[maybe_unused]] void PrintTo(const ControlCase& c, std::ostream* os) { *os << "code " << int{c.code}; }

class ControlCode : public TextOutput, public ::testing::WithParamInterface<ControlCase> {};

TEST_P(ControlCode, MovesTheCursor) {
  const ControlCase& c = GetParam();
  // One case starts in column 81, the pending wrap, which move_cursor refuses; set_cursor accepts
  // it.
  screen.set_cursor(c.row, c.column);
  screen.put_char(c.code);
  expect_cursor(c.end_row, c.end_column);
}

// A tab from column 8 writes one space and ends in 9, but from 9 it goes on to 17. From column 81
// the pending wrap comes first, so the tab starts in column 1 of the next row and ends in 9. Line
// ends on rows 24 and 25 both leave the cursor on row 24. The cursor keys' codes do not carry it
// between row 25 and the window.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControlCode,
    ::testing::Values(
        // 9: spaces to the next column 9, 17, ..., 81; at least one
        ControlCase{9, 5, 1, 5, 9}, ControlCase{9, 5, 8, 5, 9}, ControlCase{9, 5, 9, 5, 17},
        ControlCase{9, 5, 75, 5, 81}, ControlCase{9, 5, 80, 5, 81}, ControlCase{9, 5, 81, 6, 9},
        // 10 and 13: line end
        ControlCase{10, 5, 40, 6, 1}, ControlCase{13, 5, 40, 6, 1}, ControlCase{13, 24, 40, 24, 1},
        ControlCase{10, 25, 40, 24, 1},
        // 11: home
        ControlCase{11, 10, 30, 1, 1},
        // 28: right; from column 80 to the next row, but not on rows 24 and 25
        ControlCase{28, 5, 10, 5, 11}, ControlCase{28, 5, 80, 6, 1}, ControlCase{28, 24, 80, 24, 80},
        ControlCase{28, 25, 80, 25, 80}, ControlCase{28, 25, 3, 25, 4},
        // 29: left; from column 1 to column 80 of the row above, but not on rows 1 and 25
        ControlCase{29, 5, 10, 5, 9}, ControlCase{29, 5, 1, 4, 80}, ControlCase{29, 1, 1, 1, 1},
        ControlCase{29, 25, 1, 25, 1}, ControlCase{29, 25, 5, 25, 4},
        // 30: up, not on rows 1 and 25
        ControlCase{30, 5, 3, 4, 3}, ControlCase{30, 1, 3, 1, 3}, ControlCase{30, 25, 3, 25, 3},
        // 31: down, not on rows 24 and 25
        ControlCase{31, 5, 3, 6, 3}, ControlCase{31, 24, 3, 24, 3}, ControlCase{31, 25, 3, 25, 3}),
    [](const auto& param_info) {
      const ControlCase& c = param_info.param;
      // GoogleTest wants unique names of letters, digits and underscores, so two cases may not
      // share both code and starting place.
      return "Code" + std::to_string(c.code) + "From" + std::to_string(c.row) + "x" + std::to_string(c.column);
    });

TEST_F(TextOutput, TabWritesSpacesOverTheRow) {
  screen.print_text(std::string(20, 'x'));
  screen.move_cursor(1, 3);
  // From column 3 the tab blanks columns 3 to 8, and the exclamation mark lands in column 9; the
  // 11 characters in columns 10 to 20 stay.
  screen.put_char(9);
  screen.put_char('!');
  EXPECT_EQ(text_picture(state, 1, 1), "xx      !" + std::string(11, 'x'));
}

TEST_F(TextOutput, FormFeedBlanksTheWholeScreen) {
  label_rows();
  screen.set_cursor(20, 20);
  screen.put_char(12);
  EXPECT_EQ(text_picture(state, 1, 25), rows_picture({}, 25));
  expect_cursor(1, 1);
}

TEST_F(TextOutput, BellRingsAndLeavesScreenAndCursor) {
  screen.move_cursor(4, 9);
  const ScreenState before = state;
  // Both ways of ringing send one bell character to the console, hence two in the output.
  screen.put_char(7);
  screen.beep();
  EXPECT_EQ(console.output, "\a\a");
  EXPECT_EQ(state.cells, before.cells);
  expect_cursor(4, 9);
}

TEST_F(TextOutput, OtherLowCodesAnd127AreGlyphs) {
  // The length is given because the text holds a zero byte, at which a plain C string would end.
  // Code 0 shows as a space but still takes a column.
  screen.print_text(std::string("\x08\x7F\x01\x00\x1B\x0E", 6));
  EXPECT_EQ(text_picture(state, 1, 1), "\u25D8\u2302\u263A \u2190\u266B");
  expect_cursor(1, 7);
}

TEST_F(TextOutput, ControlCodesInsideAText) {
  // A carriage return alone ends the line, just as a line feed does. Code 0x1D steps back onto the
  // f, which the g then replaces.
  screen.print_text("ab\rcd\nef\x1Dg");
  EXPECT_EQ(text_picture(state, 1, 3), "ab\ncd\neg");
  expect_cursor(3, 3);
}

// The one-pass path for a text that fits gives what character-by-character output gives.
TEST_F(TextOutput, FittingTextLooksAsIfWrittenCharacterByCharacter) {
  for (ScreenMode mode : {ScreenMode::kText, ScreenMode::kGraphics}) {
    ScreenState fast_state, slow_state;
    FakeConsole fast_console, slow_console;
    Screen fast(fast_state, fast_console), slow(slow_state, slow_console);
    if (mode == ScreenMode::kGraphics) {
      fast.set_graphics_mode();
      slow.set_graphics_mode();
    }
    // Later, shorter texts are written over earlier ones in the same place, so cells and pixels
    // left from before are compared too.
    for (const char* text : {"IS THE ABOVE CORRECT (Y/N)", "\xC9\xCD\xBB \xDB\xB0", "x"}) {
      fast.move_cursor(12, 30);
      slow.move_cursor(12, 30);
      fast.print_text(text);
      // The cast keeps codes above 127 positive where char is signed.
      for (const char* p = text; *p; ++p) slow.put_char(static_cast<std::uint8_t>(*p));
      EXPECT_EQ(fast_state.cells, slow_state.cells);
      EXPECT_EQ(fast_state.pixels, slow_state.pixels);
      EXPECT_EQ(fast_state.cursor_column, slow_state.cursor_column);
    }
  }
}

TEST_F(TextOutput, CursorServicesOnlySetTheState) {
  const ScreenState before = state;
  // Unlike move_cursor, set_cursor takes column 81, so a pending wrap can be set directly.
  screen.set_cursor(25, 81);
  screen.show_cursor(CursorShape::kLowerHalf);
  EXPECT_TRUE(state.cursor_visible);
  EXPECT_EQ(state.cursor_shape, CursorShape::kLowerHalf);
  expect_cursor(25, 81);
  screen.hide_cursor();
  EXPECT_FALSE(state.cursor_visible);
  EXPECT_EQ(state.cells, before.cells);
  EXPECT_TRUE(console.output.empty());
}

}  // namespace
}  // namespace torgen::test
