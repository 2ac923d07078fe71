// The line editor as the user sees it: keys in, the screen cells, the cursor and the
// returned line out.
#include <gtest/gtest.h>

#include "entry_rig.h"
#include "errors/error.h"

namespace torgen::test {
namespace {

using Keys = std::vector<KeyEvent>;

// A line of `n` characters cycling through the letters, so every cell is recognisable.
std::string letters(std::size_t n) {
  // A row's 80 cells are not a multiple of 26, so a wrapped row starts with a different letter:
  // index 80 is 'c'. Text placed one row off therefore shows up in a comparison.
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += static_cast<char>('a' + i % 26);
  return out;
}

// The keys go in as one burst and Enter as a second, so the single wait between them shows the
// cursor after every key of the case has taken effect.
struct EditingKeyCase {
  const char* name;
  Keys keys;
  std::string text;    // the returned line
  // Trailing blanks are not part of a row's picture, so a line ending in added spaces, "abc " for
  // one, still shows as "abc" here; the spaces are checked through the returned text and the
  // column.
  std::string row1;    // what row 1 shows
  int column;          // the cursor's column on row 1 while waiting
  int beeps;
};

TEST(EditorTest, EditingKeys) {
  // Typing overwrites unless Ins is on, and a cursor key such as Home or Left turns Ins off again.
  // Columns are the cursor index plus 1. Tab goes to the next multiple of 8: from index 3 to 8
  // (column 9), from index 8 to 16 (column 17). Word left from the end of "abc, def" goes from
  // index 8 to 5, the 'd', in column 6. In the ASCII case, code 0x82 separates words, so the
  // second word left stops on the 'b' at index 2, column 3.
  const EditingKeyCase cases[] = {
      {"typing", chars("abc"), "abc", "abc", 4, 0},
      {"left twice", chars("abc") + Keys{key::kLeft, key::kLeft}, "abc", "abc", 2, 0},
      {"left at the start", Keys{key::kLeft} + chars("ab"), "ab", "ab", 3, 0},
      {"home", chars("abc") + Keys{key::kHome}, "abc", "abc", 1, 0},
      {"home then end", chars("abc") + Keys{key::kHome, key::kEnd}, "abc", "abc", 4, 0},
      {"backspace", chars("abc") + Keys{key::kBackspace}, "ab", "ab", 3, 0},
      {"backspace at index 0", chars("abc") + Keys{key::kHome, key::kBackspace}, "bc", "bc", 1, 0},
      {"backspace on empty", Keys{key::kBackspace}, "", "", 1, 0},
      {"del", chars("abc") + Keys{key::kLeft, key::kDel}, "ab", "ab", 3, 0},
      {"del at the end", chars("abc") + Keys{key::kDel}, "abc", "abc", 4, 0},
      {"right inside", chars("abc") + Keys{key::kHome, key::kRight}, "abc", "abc", 2, 0},
      {"right at the end adds a space", chars("abc") + Keys{key::kRight}, "abc ", "abc", 5, 0},
      {"tab at index 3", chars("abc") + Keys{key::kTab}, "abc     ", "abc", 9, 0},
      {"tab at index 8", chars("abcdefgh") + Keys{key::kTab}, "abcdefgh        ", "abcdefgh", 17, 0},
      {"tab overwrites", chars("abcdefghijk") + Keys{key::kHome, key::kRight, key::kTab}, "a       ijk",
       "a       ijk", 9, 0},
      {"tab in insert mode", chars("abc") + Keys{key::kHome, key::kIns, key::kTab}, "        abc",
       "        abc", 9, 0},
      {"insert", chars("abc") + Keys{key::kHome, key::kIns} + chars("XY"), "XYabc", "XYabc", 3, 0},
      {"home ends insert", chars("abc") + Keys{key::kIns, key::kHome} + chars("X"), "Xbc", "Xbc", 2, 0},
      {"left ends insert", chars("abc") + Keys{key::kIns, key::kLeft} + chars("X"), "abX", "abX", 4, 0},
      {"ins twice", chars("abc") + Keys{key::kHome, key::kIns, key::kIns} + chars("X"), "Xbc", "Xbc", 2, 0},
      {"overwrite past the end", chars("abc") + Keys{key::kLeft} + chars("XYZ"), "abXYZ", "abXYZ", 6, 0},
      {"word left", chars("abc, def") + Keys{key::kCtrlLeft}, "abc, def", "abc, def", 6, 0},
      {"word left twice", chars("abc, def") + Keys{key::kCtrlLeft, key::kCtrlLeft}, "abc, def", "abc, def", 1, 0},
      {"word right", chars("abc, def") + Keys{key::kHome, key::kCtrlRight}, "abc, def", "abc, def", 6, 0},
      {"word right to the end", chars("abc, def") + Keys{key::kHome, key::kCtrlRight, key::kCtrlRight},
       "abc, def", "abc, def", 9, 0},
      {"word chars are ASCII only", chars("a\x82" "b c") + Keys{key::kCtrlLeft, key::kCtrlLeft}, "a\x82" "b c",
       "a\xC3\xA9" "b c", 3, 0},
      {"ctrl+end", chars("abc def") + Keys{key::kHome, key::kRight, key::kCtrlEnd}, "a", "a", 2, 0},
      {"esc", chars("abc def") + Keys{key::kLeft, key::kEsc}, "", "", 1, 0},
      {"esc then typing", chars("abc def") + Keys{key::kEsc} + chars("x"), "x", "x", 2, 0},
      {"up beeps", chars("abc") + Keys{key::kUp}, "abc", "abc", 4, 1},
      {"pgdn beeps", chars("abc") + Keys{KeyEvent::extended(scan::kPgDn)}, "abc", "abc", 4, 1},
      {"alt+letter beeps", chars("abc") + Keys{KeyEvent::extended(16)}, "abc", "abc", 4, 1},
      {"shift+tab beeps", chars("abc") + Keys{KeyEvent::extended(scan::kShiftTab)}, "abc", "abc", 4, 1},
      {"f1 does nothing", chars("abc") + Keys{key::kF1, KeyEvent::extended(scan::kF12)}, "abc", "abc", 4, 0},
      {"dropped key does nothing", chars("ab") + Keys{KeyEvent::dropped()} + chars("c"), "abc", "abc", 4, 0},
      // Control-key twins.
      {"ctrl+]", chars("abc") + Keys{KeyEvent::character(29)}, "abc", "abc", 3, 0},
      {"ctrl+backslash", chars("abc") + Keys{KeyEvent::character(28)}, "abc ", "abc", 5, 0},
      {"ctrl+k, ctrl+n", chars("abc") + Keys{key::ctrl('K'), key::ctrl('N')}, "abc", "abc", 4, 0},
      {"ctrl+b, ctrl+f", chars("ab cd") + Keys{key::ctrl('B'), key::ctrl('B'), key::ctrl('F')}, "ab cd", "ab cd", 4,
       0},
      {"ctrl+e", chars("abc") + Keys{key::kHome, key::ctrl('E')}, "", "", 1, 0},
      {"ctrl+u", chars("abc") + Keys{key::ctrl('U')}, "", "", 1, 0},
      {"ctrl+h", chars("abc") + Keys{key::ctrl('H')}, "ab", "ab", 3, 0},
      {"ctrl+i", chars("a") + Keys{key::ctrl('I')}, "a       ", "a", 9, 0},
      {"ctrl+r", chars("abc") + Keys{key::kHome, key::ctrl('R')} + chars("X"), "Xabc", "Xabc", 2, 0},
      {"ctrl+j, ctrl+t do nothing", chars("ab") + Keys{key::ctrl('J'), key::ctrl('T')}, "ab", "ab", 3, 0},
      {"ctrl+g, ctrl+l, codes 30 and 31 beep",
       chars("ab") + Keys{key::ctrl('G'), key::ctrl('L'), KeyEvent::character(30), KeyEvent::character(31)}, "ab",
       "ab", 3, 4},
      {"ctrl+a and ctrl+z are characters", Keys{key::ctrl('A'), key::ctrl('Z')}, "\x01\x1A", "\xE2\x98\xBA\xE2\x86\x92",
       3, 0},
      {"code 127 is a character", Keys{KeyEvent::character(127)}, "\x7F", "\xE2\x8C\x82", 2, 0},
  };
  for (const EditingKeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.type_bursts({c.keys, {key::kEnter}});
    const Text line = rig.keyboard.edit_line();
    EXPECT_EQ(line, c.text);
    EXPECT_EQ(rig.rows(1, 1), c.row1);
    // An assertion rather than an expectation, because the next lines index seen[0] and must not
    // run on an empty list.
    ASSERT_EQ(rig.seen.size(), 1u);
    EXPECT_EQ(rig.seen[0].row, 1);
    EXPECT_EQ(rig.seen[0].column, c.column);
    EXPECT_EQ(rig.beeps(), c.beeps);
  }
}

TEST(EditorTest, CursorShapeFollowsModeAndInsertFlag) {
  Rig rig;
  // Three bursts give two waits: the first shows the cursor in overwrite mode, the second after
  // Ins. The last burst only ends the line.
  rig.type_bursts({chars("ab"), {key::kIns}, {key::kEnter}});
  rig.keyboard.edit_line();
  ASSERT_EQ(rig.seen.size(), 2u);
  EXPECT_TRUE(rig.seen[0].cursor_visible);
  EXPECT_EQ(rig.seen[0].shape, CursorShape::kUnderline);
  EXPECT_EQ(rig.seen[1].shape, CursorShape::kLowerHalf);
  EXPECT_FALSE(rig.state.cursor_visible);  // hidden once the line is done

  // The same keys in graphics mode, where both shapes differ from those of the text mode, so
  // neither may be derived from the insert flag alone.
  Rig graphics;
  graphics.screen.set_graphics_mode();
  graphics.type_bursts({chars("ab"), {key::kIns}, {key::kEnter}});
  graphics.keyboard.edit_line();
  ASSERT_EQ(graphics.seen.size(), 2u);
  EXPECT_EQ(graphics.seen[0].shape, CursorShape::kFullCell);
  EXPECT_EQ(graphics.seen[1].shape, CursorShape::kLowerFourRows);
}

TEST(EditorTest, TextWrapsOverRowsAndLeftGoesBackUp) {
  Rig rig;
  rig.screen.move_cursor(5, 4);
  const std::string typed = letters(77) + "#";
  // From column 4 the row has 77 cells left (4 to 80), so the 77 letters fill it exactly and the #
  // is the first character on row 6. Each key gets its own burst so that the cursor is recorded
  // after it.
  rig.type_bursts({chars(letters(77)), chars("#"), {key::kLeft}, {key::kLeft}, {key::kEnter}});
  EXPECT_EQ(rig.keyboard.edit_line(), typed);
  EXPECT_EQ(rig.rows(5, 6), "   " + letters(77) + "\n#");
  ASSERT_EQ(rig.seen.size(), 4u);
  const std::pair<int, int> expected[] = {
      {6, 1},   // the row is full: the cursor waits at the start of the next one
      {6, 2},   // after the 78th character
      {6, 1},   // on the 78th character
      {5, 80},  // on the 77th
  };
  for (std::size_t i = 0; i < rig.seen.size(); ++i) {
    EXPECT_EQ(rig.seen[i].row, expected[i].first) << i;
    EXPECT_EQ(rig.seen[i].column, expected[i].second) << i;
  }
}

TEST(EditorTest, TextEndingInTheLastCellScrollsTheNextRowIn) {
  Rig rig;
  // Columns 71 to 80 are ten cells, so ten letters end in the last cell of row 24. The cursor
  // needs a row after that, which scrolls the letters up to row 23 before Enter is typed.
  rig.screen.move_cursor(24, 71);
  rig.type_bursts({chars(letters(10)), {key::kEnter}});
  EXPECT_EQ(rig.keyboard.edit_line(), letters(10));
  ASSERT_EQ(rig.seen.size(), 1u);
  EXPECT_EQ(rig.seen[0].row, 24);
  EXPECT_EQ(rig.seen[0].column, 1);
  EXPECT_EQ(rig.rows(23, 24), std::string(70, ' ') + letters(10) + "\n");
}

TEST(EditorTest, TextRunningPastTheBottomScrollsTheWindow) {
  Rig rig;
  rig.state.cell(25, 1).code = 'S';  // row 25 never scrolls
  rig.state.cell(1, 1).code = 'T';   // scrolled away
  // The first scroll brings this mark to row 1 and the second takes it off the screen, so an empty
  // row 1 at the end proves that both scrolls took place.
  rig.state.cell(2, 1).code = 'U';
  rig.screen.move_cursor(24, 71);
  const std::string typed = letters(20);
  rig.type_bursts({chars(typed), {key::kEnter}});
  Text line;
  rig.keyboard.read_line(line);
  EXPECT_EQ(line, typed);
  // The text scrolled up once while typing, and once more for the line end.
  EXPECT_EQ(rig.rows(1, 1), "");
  // The first ten letters go from row 24 to 23 while typing and to 22 at the line end; the other
  // ten end up on row 23. Row 24 is then free for the cursor, and the S on row 25 has not moved.
  EXPECT_EQ(rig.rows(21, 25), "\n" + std::string(70, ' ') + letters(10) + "\n" + typed.substr(10) + "\n\nS");
  EXPECT_EQ(rig.state.cursor_row, 24);
  EXPECT_EQ(rig.state.cursor_column, 1);
}

TEST(EditorTest, EntryAfterAFullRowStartsOnTheNextRow) {
  Rig rig;
  rig.screen.move_cursor(3, 76);
  rig.screen.print_text("NAME:");  // ends in column 80
  // The empty first burst records the cursor before the 'x' arrives, which shows that the move to
  // the next row does not depend on a typed character.
  rig.type_bursts({{}, chars("x"), {key::kEnter}});
  EXPECT_EQ(rig.keyboard.edit_line(), "x");
  EXPECT_EQ(rig.rows(3, 4), std::string(75, ' ') + "NAME:\nx");
  ASSERT_EQ(rig.seen.size(), 2u);
  EXPECT_EQ(rig.seen[0].row, 4);  // before any key
  EXPECT_EQ(rig.seen[0].column, 1);
}

TEST(EditorTest, TheLineHoldsAtMost255Characters) {
  Rig rig;
  const std::string full = letters(255);
  // The "!" comes in a burst of its own, when the line already holds 255 characters, so it is
  // refused without taking any accepted letter with it.
  rig.type_bursts({chars(full), chars("!"), {key::kEnter}});
  EXPECT_EQ(rig.keyboard.edit_line(), full);
  EXPECT_EQ(rig.beeps(), 1);
  EXPECT_EQ(rig.console.output, "\a");
}

TEST(EditorTest, OverwritingInAFullLineDoesNotBeep) {
  Rig rig;
  Keys keys = chars(letters(255)) + Keys{key::kHome};
  // Home and 100 steps right put the cursor on index 100, so the two Z's replace characters 100
  // and 101 and the length stays 255. The limit concerns growth, not typing as such.
  for (int i = 0; i < 100; ++i) keys.push_back(key::kRight);
  rig.type_bursts({keys + chars("ZZ"), {key::kEnter}});
  std::string expected = letters(255);
  expected.replace(100, 2, "ZZ");
  EXPECT_EQ(rig.keyboard.edit_line(), expected);
  EXPECT_EQ(rig.beeps(), 0);
  // Row 2 holds indexes 80 to 159, so the replaced pair is visible there, in columns 21 and 22.
  EXPECT_EQ(rig.rows(2, 2), expected.substr(80, 80));
}

TEST(EditorTest, ABatchThatDoesNotFitIsRefusedWhole) {
  Rig rig;
  // 250 characters, then 10 typed ahead at once (one batch, 5 too many), then 5.
  rig.type_bursts({chars(letters(250)), chars("0123456789"), chars("ABCDE"), {key::kEnter}});
  // The last five letters bring the line to exactly 255. Had the digits been taken as far as they
  // fit, 01234 would have filled the line and these letters would have been refused instead.
  EXPECT_EQ(rig.keyboard.edit_line(), letters(250) + "ABCDE");
  // One bell for the whole batch, not one for each of its ten characters.
  EXPECT_EQ(rig.beeps(), 1);
}

// A field that keeps what fits (nivor's answer): of a batch that reaches past the
// limit the characters that fit go in and each of the others is refused with a
// bell, in insert and overwrite mode, typed ahead or one by one alike; torgen's
// line refuses such a batch whole with one bell (above).
TEST(EditorTest, AFieldThatKeepsWhatFitsRefusesOnlyWhatIsPastItsLimit) {
  const struct {
    const char* name;
    std::size_t limit;
    std::vector<Keys> bursts;
    std::string text;
    int beeps;
  } cases[] = {
      {"a paste of 26 into 20", 20, {chars(letters(26)), {key::kEnter}}, letters(20), 6},
      {"typed ahead past the limit", 20, {chars(letters(15)), chars("0123456789"), {key::kEnter}}, letters(15) + "01234", 5},
      {"typed one by one", 3, {chars("abc"), chars("d"), chars("e"), {key::kEnter}}, "abc", 2},
      {"overwriting in the middle", 20,
       {chars(letters(18)) + Keys{key::kHome, key::kRight, key::kRight} + chars(std::string(23, 'X')), {key::kEnter}},
       letters(2) + std::string(18, 'X'), 5},
      {"inserting in the middle", 20, {chars(letters(18)) + Keys{key::kHome, key::kIns} + chars("XYZ"), {key::kEnter}},
       "XY" + letters(18), 1},
      {"a tab near the limit", 20, {chars(letters(17)) + Keys{key::kTab}, {key::kEnter}}, letters(17) + "   ", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.type_bursts(c.bursts);
    const std::optional<Text> text = rig.keyboard.edit_field({c.limit, /*escape_leaves=*/true, /*keep_what_fits=*/true});
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.text);
    EXPECT_EQ(rig.beeps(), c.beeps);
    std::string shown = c.text;
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    EXPECT_EQ(rig.rows(1, 1), shown);
  }
  // The same paste in torgen's line of 255: refused whole, one bell.
  Rig rig;
  rig.type_bursts({chars(letters(250)), chars(letters(10)), {key::kEnter}});
  EXPECT_EQ(rig.keyboard.edit_line(), letters(250));
  EXPECT_EQ(rig.beeps(), 1);
}

TEST(EditorTest, TabNearTheLimitIsRefused) {
  Rig rig;
  // From index 253 the next tab stop is 256, which takes three spaces where two places are left.
  // The tab is refused as a whole instead of being cut to two spaces.
  rig.type_bursts({chars(letters(253)) + Keys{key::kTab}, {key::kEnter}});
  EXPECT_EQ(rig.keyboard.edit_line(), letters(253));
  EXPECT_EQ(rig.beeps(), 1);
}

TEST(EditorTest, EscAndCtrlEndBlankWhatTheyDelete) {
  Rig rig;
  rig.screen.move_cursor(2, 1);
  // The 100 letters cover row 2 and 20 cells of row 3. After Esc, the new text has 14 characters;
  // word left stops on the 'h' at index 10, column 11, and Ctrl+End deletes "here" from there.
  rig.type_bursts({chars(letters(100)), {key::kEsc}, chars("new words here") + Keys{key::kCtrlLeft, key::kCtrlEnd},
                   {key::kEnter}});
  // The space before the deleted word belongs to the line, though the row's picture below does not
  // show it.
  EXPECT_EQ(rig.keyboard.edit_line(), "new words ");
  ASSERT_EQ(rig.seen.size(), 3u);
  EXPECT_EQ(rig.seen[1].row, 2);  // Esc: back at the start cell
  EXPECT_EQ(rig.seen[1].column, 1);
  EXPECT_EQ(rig.seen[2].column, 11);
  // Row 3 must be empty too: Esc has to blank every cell the old text covered, including those on
  // the wrapped row.
  EXPECT_EQ(rig.rows(1, 4), "\nnew words\n\n");
}

TEST(EditorTest, TypingReplacesWhatTheScreenShowedAndDeletingLeavesSpaces) {
  Rig rig;
  rig.screen.move_cursor(2, 1);
  rig.screen.print_text("OLD CONTENT HERE");
  rig.screen.move_cursor(2, 1);
  // "new" covers "OLD"; Backspace removes the 'w', then Home and Del remove the 'n' and pull the
  // 'e' into column 1. The two cells given up become spaces, while the old content from column 4
  // on was never touched by the entry.
  rig.type_bursts({chars("new") + Keys{key::kBackspace, key::kHome, key::kDel}, {key::kEnter}});
  EXPECT_EQ(rig.keyboard.edit_line(), "e");
  EXPECT_EQ(rig.rows(2, 2), "e   CONTENT HERE");
}

TEST(EditorTest, InGraphicsModeDeletedCharactersLeaveBlankCells) {
  Rig rig;
  rig.screen.set_graphics_mode();
  rig.screen.draw_box(0, 12, 100, 12);  // a line through row 2
  rig.screen.move_cursor(2, 1);
  rig.type_bursts({chars("ab") + Keys{key::kBackspace, key::kBackspace}, {key::kEnter}});
  EXPECT_EQ(rig.keyboard.edit_line(), "");
  const std::string blank = "........\n........\n........\n........\n........\n........\n........\n........";
  // Backspace clears the pixels of a cell and does not bring back the box line that typing
  // replaced.
  EXPECT_EQ(cell_picture(rig.state, 2, 1), blank);
  EXPECT_EQ(cell_picture(rig.state, 2, 2), blank);
  EXPECT_EQ(cell_picture(rig.state, 2, 3), "........\n........\n........\n........\n########\n........\n........\n........");
}

TEST(EditorTest, EnterOnTheFirstRowOfATwoRowText) {
  Rig rig;
  rig.screen.move_cursor(5, 1);
  rig.type_bursts({chars(letters(100)) + Keys{key::kHome}, {key::kEnter}});
  Text line;
  rig.keyboard.read_line(line);
  EXPECT_EQ(line, letters(100));
  // The line end is counted from the row the cursor is on, not from the end of the text: Home left
  // it on row 5, so the next output starts on row 6, over the wrapped part.
  EXPECT_EQ(rig.state.cursor_row, 6);
  EXPECT_EQ(rig.state.cursor_column, 1);
  // Writing here replaces index 80 alone; the rest of the wrapped text, from index 81, is still on
  // row 6 because Enter does not blank it.
  rig.screen.put_char('Z');
  EXPECT_EQ(rig.rows(5, 6), letters(80) + "\nZ" + letters(100).substr(81));
}

TEST(EditorTest, ReadLineStoresTheLineAsTyped) {
  Rig rig;
  rig.type_bursts({chars("  a, 'b' , c  ") + Keys{key::kEnter}});
  Text line = "old";
  rig.keyboard.read_line(line);
  // Blanks, commas and apostrophes all survive: unlike a prompted answer, a line read this way is
  // neither trimmed nor split into items.
  EXPECT_EQ(line, "  a, 'b' , c  ");
  EXPECT_EQ(rig.state.cursor_row, 2);
  EXPECT_EQ(rig.state.cursor_column, 1);

  Rig empty;
  empty.type_bursts({{key::kEnter}});
  // The variable still holds the text from the first rig, so this also shows that an empty line
  // replaces the old value.
  empty.keyboard.read_line(line);
  EXPECT_EQ(line, "");
}

struct RefusedCase {
  const char* name;
  std::vector<Keys> bursts;  // Enter follows the last
  std::string line;          // what read_line stores
  std::string row1;          // what row 1 shows
  int beeps;
};

// A field of a question set record never takes the double quote, character 26, or the
// glyphs of characters 13 and 10 (a line end inside the record's line), however it
// was typed; each is refused with the bell at its place among the keys, and
// everything else typed stays.
TEST(EditorTest, ReadLineRefusesTheQuoteAndTheEndMark) {
  // A refused character neither moves the cursor nor changes the cell under it: in the overwriting
  // case the quote leaves the cursor on the 'a', and the X then replaces that letter to give
  // "Xbc". Ctrl+J and the glyph of code 10 differ although the code is the same, since the first
  // is a key without effect and the second a character that is refused.
  const RefusedCase cases[] = {
      {"quote", {chars("SAY \"HI\" NOW")}, "SAY HI NOW", "SAY HI NOW", 2},
      {"ctrl+z", {chars("ab") + Keys{key::ctrl('Z')} + chars("cd")}, "abcd", "abcd", 1},
      {"right arrow glyph", {chars("a") + Keys{KeyEvent::glyph_of(26)} + chars("b")}, "ab", "ab", 1},
      {"glyphs of the line end", {chars("a") + Keys{KeyEvent::glyph_of(13), KeyEvent::glyph_of(10)} + chars("b")},
       "ab", "ab", 2},
      {"ctrl+j does nothing, silently", {chars("a") + Keys{key::ctrl('J')} + chars("b")}, "ab", "ab", 0},
      {"in separate bursts", {chars("ab"), chars("\""), chars("c")}, "abc", "abc", 1},
      {"only refused", {chars("\"\x1a\"")}, "", "", 3},
      {"overwriting keeps the old character", {chars("abc") + Keys{key::kHome} + chars("\"") + chars("X")},
       "Xbc", "Xbc", 1},
      {"other control characters stay", {Keys{key::ctrl('A'), key::ctrl('Y'), key::ctrl('X')}}, "\x01\x19\x18",
       "\u263A\u2193\u2191", 0},
      {"apostrophes and commas stay", {chars("'A','B'")}, "'A','B'", "'A','B'", 0},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    std::vector<Keys> bursts = c.bursts;
    // Enter joins the last burst, so a refusal among the keys must not swallow what was typed
    // ahead behind it.
    bursts.back().push_back(key::kEnter);
    rig.type_bursts(bursts);
    // With nothing but refused keys the result has to be an empty line, which a leftover "old"
    // would give away.
    Text line = "old";
    rig.keyboard.read_line(line);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(rig.rows(1, 1), c.row1);
    EXPECT_EQ(rig.beeps(), c.beeps);
  }
}

// The quote is refused where it is typed: the characters before it are on the screen
// when the bell rings, those after it come after.
TEST(EditorTest, TheRefusingBellRingsAfterTheCharactersBeforeIt) {
  Rig rig;
  rig.type_bursts({chars("ab\"cd") + Keys{key::kEnter}});
  std::string shown_at_bell;
  // All the keys arrive in one burst, so the row is taken at the moment of the bell; afterwards it
  // would read "abcd" whichever came first.
  rig.console.on_bell = [&] { shown_at_bell = rig.rows(1, 1); };
  Text line;
  rig.keyboard.read_line(line);
  EXPECT_EQ(shown_at_bell, "ab");
  EXPECT_EQ(line, "abcd");
}

// A prompted answer keeps every character: its own item rules handle the quotes.
TEST(EditorTest, EditLineForAnAnswerKeepsQuotesAndTheEndMark) {
  Rig rig;
  rig.type_bursts({chars("\"a\x1a\"") + Keys{key::kEnter}});
  EXPECT_EQ(rig.keyboard.edit_line(), "\"a\x1a\"");
  EXPECT_EQ(rig.beeps(), 0);
}

// Redirected input has no glyphs: a byte is the PC's character code, so byte 21 is
// Ctrl+U and clears the line, byte 13 ends it, and the record rules still refuse the
// quote and byte 26.
TEST(EditorTest, RedirectedBytesStayTheirCharacterCodes) {
  Rig rig(/*input_console=*/false, /*output_console=*/false);
  // The "ab" is cleared by byte 21, the quote and byte 26 are refused with a bell each, and "rest"
  // lies after the line end. The literal is split because a hex escape takes in every hex digit
  // that follows, and 'c' and 'e' are such digits.
  rig.console.feed_input("ab\x15" "c\"d\x1a" "e\rrest");
  Text line;
  rig.keyboard.read_line(line);
  EXPECT_EQ(line, "cde");
  EXPECT_EQ(rig.beeps(), 2);
}

struct GlyphCase {
  const char* name;
  std::uint8_t code;
  const char* shown;  // the cell's glyph
};

// A character typed as its glyph goes into the line as its code, even where that
// code is an editing key's (Ctrl+U, Ctrl+C, Enter, Esc, Backspace, Tab).
TEST(EditorTest, GlyphsOfControlCodesGoIntoTheLine) {
  const GlyphCase cases[] = {
      {"section sign, not ctrl+u", 21, "\u00A7"}, {"heart, not ctrl+c", 3, "\u2665"},
      {"note, not enter", 13, "\u266A"},         {"left arrow, not esc", 27, "\u2190"},
      {"inverse bullet, not backspace", 8, "\u25D8"}, {"circle, not tab", 9, "\u25CB"},
      {"up-down arrow, not ctrl+r", 18, "\u2195"},  {"down triangle, not ctrl+minus", 31, "\u25BC"},
  };
  for (const GlyphCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.type_bursts({chars("ab") + Keys{KeyEvent::glyph_of(c.code)} + chars("c"), {key::kEnter}});
    // The answer entry is used here because read_line applies the record rules and would refuse
    // the glyph of code 13.
    const Text line = rig.keyboard.edit_line();
    EXPECT_EQ(line, std::string("ab") + static_cast<char>(c.code) + "c");
    EXPECT_EQ(rig.rows(1, 1), std::string("ab") + c.shown + "c");
    EXPECT_EQ(rig.beeps(), 0);
  }
  // The house, 127, as typed.
  Rig house;
  // Code 127 has no editing meaning, so it goes in as an ordinary character, and the record rules
  // let it pass.
  house.type_bursts({chars("a\x7f"), {key::kEnter}});
  Text line;
  house.keyboard.read_line(line);
  EXPECT_EQ(line, "a\x7f");
  EXPECT_EQ(house.rows(1, 1), "a\u2302");
}

TEST(EditorTest, CtrlCPutsTheTextInAndBreaks) {
  for (KeyEvent break_key : {key::kCtrlC, KeyEvent::ctrl_break()}) {
    Rig rig;
    // The cursor is on the 'b' when the break comes, yet the report must stand after the whole
    // text, not over "bc". The keys typed behind the break are thrown away, which the empty queue
    // below confirms.
    rig.type_bursts({chars("abc") + Keys{key::kLeft, key::kLeft, break_key} + chars("typed ahead")});
    EXPECT_THROW(rig.keyboard.edit_line(), ProgramBreak);
    EXPECT_EQ(rig.rows(1, 1), "abc*Break*");
    EXPECT_EQ(rig.console.queued_keys(), 0u);
  }
}

TEST(EditorTest, ABreakTakenUpWhileWaitingEndsTheRunAtTheCursor) {
  Rig rig;
  rig.type_bursts({chars("abc") + Keys{key::kLeft, key::kLeft}});
  // Here the break arrives during the wait and not as a key in its turn among the others. The
  // cursor is on index 1, so the report starts in column 2 and overwrites "bc".
  rig.console.on_idle = [&rig] { rig.press({WatchedKey::Special::kBreak, true}, KeyEvent::ctrl_break()); };
  EXPECT_THROW(rig.keyboard.edit_line(), ProgramBreak);
  EXPECT_EQ(rig.rows(1, 1), "a*Break*");
  EXPECT_FALSE(rig.state.cursor_visible);  // editing is over: no cursor over the report
}

TEST(EditorTest, RedirectedInputBytesAreKeys) {
  Rig rig(/*input_console=*/false);
  // Byte 20 does nothing, Esc (27) clears what came before it, the zero byte included, and
  // Backspace (8) removes the 'y', which leaves "xz". The carriage return ends the line before
  // "rest".
  rig.console.feed_input(std::string("ab\x14" "cd", 5) + std::string(1, '\0') + "\x1B" "xy\x08z\rrest");
  EXPECT_EQ(rig.keyboard.edit_line(), "xz");

  Rig zero(false);
  // The explicit length is needed because a string built from the bare literal would end at the
  // zero byte. That byte goes into the line as code 254.
  zero.console.feed_input(std::string("a\0b\r", 4));
  EXPECT_EQ(zero.keyboard.edit_line(), "a\xFE" "b");
  EXPECT_EQ(zero.rows(1, 1), "a\xE2\x96\xA0" "b");  // 254 is the small square

  Rig end(false);
  // Input that runs out before a line end is an error, and the characters read so far are not
  // returned as a line.
  end.console.feed_input("no line end");
  try {
    end.keyboard.edit_line();
    FAIL() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.number, err::kInputPastEnd);
  }
  // The cursor must be hidden even when editing is left by an exception.
  EXPECT_FALSE(end.state.cursor_visible);
}

// DOS, Linux and CR-only text files alike: CR, LF and CR LF each end one line; a
// line feed after a carriage return is the second half of its line end, also when a
// key wait took the carriage return.
TEST(EditorTest, RedirectedLineEndsAreCrLfOrCrOrLf) {
  struct Case {
    const char* name;
    std::string input;
  };
  // Each input holds the same three lines: "one", an empty one and "two". Two carriage returns in
  // a row make an empty line, because only a line feed can be the second half of a line end.
  const Case cases[] = {
      {"CR LF", "one\r\n\r\ntwo\r\n"},
      {"LF", "one\n\ntwo\n"},
      {"CR", "one\r\rtwo\r"},
      {"mixed", "one\n\r\ntwo\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(/*input_console=*/false);
    rig.console.feed_input(c.input);
    EXPECT_EQ(rig.keyboard.edit_line(), "one");
    EXPECT_EQ(rig.keyboard.edit_line(), "");
    EXPECT_EQ(rig.keyboard.edit_line(), "two");
    EXPECT_THROW(rig.keyboard.edit_line(), RuntimeError) << "nothing left: a line feed after CR is no line";
  }
  Rig key_wait(false);
  // The key wait takes the carriage return and leaves its line feed behind, which the next entry
  // has to skip, or it would return an empty line instead of "line".
  key_wait.console.feed_input("\r\nline\n\n");
  EXPECT_EQ(key_wait.keyboard.poll_key(), "\r");
  EXPECT_EQ(key_wait.keyboard.edit_line(), "line");
  EXPECT_EQ(key_wait.keyboard.poll_key(), "\r") << "a lone line feed is a carriage return in a key wait too";
}

TEST(EditorTest, RedirectedOutputEchoesTypedTextOnce) {
  Rig rig(/*input_console=*/true, /*output_console=*/false);
  rig.type_bursts({chars("abc") + Keys{key::kLeft, key::kLeft} + chars("X") + Keys{key::kEnd, key::kTab} +
                   chars("d") + Keys{key::kBackspace, key::kUp, key::kEnter}});
  Text line;
  rig.keyboard.read_line(line);
  EXPECT_EQ(line, "aXc     ");
  // The X typed over the 'b' and the Backspace change the line but send nothing. Tab goes from
  // index 3 to 8 and sends five spaces, the 'd' is sent although it is deleted afterwards, and Up
  // adds the bell before the line end.
  EXPECT_EQ(rig.console.output, "abc     d\a\r\n");
}

}  // namespace
}  // namespace torgen::test
