// The naming screen of the real torgen in a pty: layout and colours, the line
// editor's keys, "Redo from start" and the refusal of a name that is too long.
#include <vterm.h>

#include "e2e/e2e_support.h"

namespace torgen::e2e {
namespace {

class NamingScreen : public TorgenTest {};

// The naming screen's layout; its cells in the colours of `look` (TORGEN_COLORS's
// value, "" for none): the terminal's own foreground on its own background (SGR 39
// and 49, libvterm's defaults), or with "pc" light grey on black.
void expect_naming_screen(const VtermScreen& s, std::string_view look) {
  EXPECT_TRUE(s.alt_screen());
  for (int row = 1; row <= 25; ++row) {
    SCOPED_TRACE(row);
    if (row == 10) {
      EXPECT_TRUE(row_is(s, 10, 1, std::string(9, ' ') + std::string(text::kNamePrompt)));
    } else if (row == 16) {
      EXPECT_TRUE(row_is(s, 16, 1, "   " + std::string(text::kInstruction)));
    } else {
      EXPECT_EQ(s.row_text(row), "");
    }
  }
  EXPECT_EQ(s.cursor_row(), 10);
  EXPECT_EQ(s.cursor_column(), 50);
  EXPECT_TRUE(s.cursor_visible());
  EXPECT_EQ(s.cursor_shape(), VTERM_PROP_CURSORSHAPE_UNDERLINE);
  const bool pc = look == "pc";
  for (auto [row, column] : {std::pair{10, 10}, {16, 4}, {16, 76}, {1, 1}, {25, 80}}) {
    SCOPED_TRACE(testing::Message() << "cell " << row << "," << column);
    EXPECT_EQ(s.foreground(row, column), pc ? 7 : -1);
    EXPECT_EQ(s.background(row, column), pc ? 0 : -1);
    EXPECT_FALSE(s.reverse(row, column));
    EXPECT_FALSE(s.bold(row, column));
  }
}

TEST_F(NamingScreen, ShowsPromptAndInstructionInTheTerminalsOwnColours) {
  start();
  expect_naming_screen(screen(), "");
}

// Any other value than "pc" is the terminal's own colours too; none of it is shown.
TEST_F(NamingScreen, AnyOtherValueGivesTheTerminalsOwnColours) {
  start({}, {"TORGEN_COLORS=\x1b]2;PC\x07"});
  expect_naming_screen(screen(), "");
}

TEST_F(NamingScreen, ShowsPromptAndInstructionInLightGreyTextInThePcColours) {
  start({}, {"TORGEN_COLORS=pc"});
  expect_naming_screen(screen(), "pc");
}

// One editing case: the keys typed after the prompt (a lone Esc as its own step)
// and what the prompt row then shows from column 50, with the cursor column.
struct EditCase {
  const char* name;
  std::vector<std::string> steps;
  const char* shown;
  int cursor_column;
  int bells;
};

// How a case shows in test listings and failure messages.
[[maybe_unused]] void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class NamingEdit : public TorgenTest, public testing::WithParamInterface<EditCase> {};

TEST_P(NamingEdit, KeysEditTheNameInPlace) {
  const EditCase& c = GetParam();
  start();
  for (const std::string& step : c.steps) {
    if (step == key::kEsc) {
      type_esc();
    } else {
      type(step);
    }
  }
  wait(
      [&](const VtermScreen& s) {
        return row_is(s, 10, 50, c.shown) && s.cursor_row() == 10 && s.cursor_column() == c.cursor_column;
      },
      std::string("the edited name \"") + c.shown + "\"");
  session().settle();
  EXPECT_TRUE(shows_at(screen(), 10, 10, text::kNamePrompt));
  EXPECT_EQ(screen().bells(), c.bells);
}

const std::string L(key::kLeft), R(key::kRight), H(key::kHome), E(key::kEnd), BS(key::kBackspace),
    DEL(key::kDel), INS(key::kIns), UP(key::kUp), ESC(key::kEsc);

INSTANTIATE_TEST_SUITE_P(
    Keys, NamingEdit,
    testing::Values(EditCase{"LeftThenOverwrite", {"ABCD" + L + L + "X"}, "ABXD", 53, 0},
                    EditCase{"HomeThenOverwrite", {"ABCD" + H + "Z"}, "ZBCD", 51, 0},
                    EditCase{"EndAfterHome", {"ABCD" + H + E + "E"}, "ABCDE", 55, 0},
                    EditCase{"BackspaceInTheMiddle", {"ABCD" + L + BS}, "ABD", 52, 0},
                    EditCase{"BackspaceAtTheStartDeletesTheFirst", {"ABCD" + H + BS}, "BCD", 50, 0},
                    EditCase{"DelUnderTheCursor", {"ABCD" + H + R + DEL}, "ACD", 51, 0},
                    EditCase{"InsThenTypingMovesTheRestRight", {"ABCD" + L + L + INS + "XY"}, "ABXYCD", 54, 0},
                    EditCase{"HomeEndsInsertMode", {"ABCD" + INS + H + "Z"}, "ZBCD", 51, 0},
                    EditCase{"RightAtTheEndPutsASpace", {"AB" + R + "C"}, "AB C", 54, 0},
                    EditCase{"EscBlanksTheWholeText", {"ABCD" + L + L, ESC, "Q"}, "Q", 51, 0},
                    EditCase{"UpBeepsAndChangesNothing", {"AB" + UP}, "AB", 52, 1}),
    [](const testing::TestParamInfo<EditCase>& p) { return std::string(p.param.name); });

TEST_F(NamingScreen, InsertModeShowsAnotherCursorShape) {
  start();
  const int overwrite_shape = screen().cursor_shape();
  type("AB");
  type(key::kIns);
  wait([&](const VtermScreen& s) { return s.cursor_shape() != overwrite_shape; }, "the insert cursor");
  type(key::kHome);
  wait([&](const VtermScreen& s) { return s.cursor_shape() == overwrite_shape && s.cursor_column() == 50; },
       "the overwrite cursor again after Home");
}

TEST_F(NamingScreen, CommaGivesRedoFromStartAndANewPromptAtColumnOne) {
  start();
  type("A,B");
  type(key::kEnter);
  wait_at(13, 1, "? ", 13, 3);
  const auto& s = screen();
  EXPECT_TRUE(row_is(s, 10, 10, std::string(text::kNamePrompt) + "A,B"));
  EXPECT_EQ(s.row_text(11), "");
  EXPECT_EQ(s.row_text(12), "Redo from start");
  EXPECT_EQ(s.row_text(13), "?");
  EXPECT_TRUE(row_is(s, 16, 4, text::kInstruction));
  // The reply typed after the new "? " names the set.
  type("QX");
  type(key::kEnter);
  wait_at(1, 4, text::kBanner, 5, 4);
}

TEST_F(NamingScreen, NameOfNineCharactersRingsTheBellAndAsksAgain) {
  start();
  type("ABCDEFGHI");
  type(key::kEnter);
  wait([](const VtermScreen& s) { return s.bells() == 1 && s.cursor_row() == 10 && s.cursor_column() == 50; },
       "the bell and an empty prompt");
  session().settle();
  const auto& s = screen();
  EXPECT_TRUE(row_is(s, 10, 1, std::string(9, ' ') + std::string(text::kNamePrompt)));
  // The refusal message is overwritten by the instruction straight away.
  EXPECT_TRUE(row_is(s, 16, 1, "   " + std::string(text::kInstruction)));
  EXPECT_EQ(s.text().find("NAME CANNOT BE OVER"), std::string::npos);
  EXPECT_EQ(s.bells(), 1);

  // Eight characters with blanks around them count as eight and are accepted.
  type("  ABCDEFGH  ");
  type(key::kEnter);
  wait_at(1, 4, text::kBanner, 5, 4);
  EXPECT_EQ(screen().bells(), 1);
}

}  // namespace
}  // namespace torgen::e2e
