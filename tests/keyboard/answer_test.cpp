// Prompted answers: the item rules, "Redo from start" and where the answer stands.
#include <gtest/gtest.h>

#include "entry_rig.h"

namespace torgen::test {
namespace {

using Keys = std::vector<KeyEvent>;

// An unquoted item loses its outer spaces and may hold a quote after its first character, as in
// 1"A. A quoted item keeps its blanks and commas up to the closing quote, which may be absent, and
// after that quote nothing but blanks may follow. A comma outside quotes refuses the whole line.
TEST(AnswerTest, ItemRules) {
  struct Case {
    std::string_view line;
    bool accepted;
    std::string_view item;
  };
  const Case cases[] = {
      {"", true, ""},
      {"    ", true, ""},
      {"  A  ", true, "A"},
      {"two words ", true, "two words"},
      {"\" A, B\"", true, " A, B"},
      {"\"open quote  ", true, "open quote  "},
      {"  \"ab\"   ", true, "ab"},
      {"\"\"", true, ""},
      {"1\"A", true, "1\"A"},
      {"\t\n x\t", true, "x\t"},  // tab and line feed are blanks, but only spaces are trimmed
      {"a,b", false, ""},
      {",", false, ""},
      {"a ,", false, ""},
      {"\"ab\"c", false, ""},
      {"\"ab\" ,", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line));
    // The preset value exposes a write on refusal: a refused line must leave the item alone, while
    // an accepted empty line must clear it.
    Text item = "unchanged";
    EXPECT_EQ(take_item(c.line, item), c.accepted);
    EXPECT_EQ(item, c.accepted ? Text(c.item) : Text("unchanged"));
  }
}

TEST(AnswerTest, RedoFromStartShowsOnlyTheQuestionMarkAgain) {
  Rig rig;
  rig.screen.move_cursor(10, 1);
  rig.screen.print_text("WHAT IS THE NAME FOR THIS QUESTION SET");
  Text target = "OLD";
  rig.type_bursts({chars("a,b") + Keys{key::kEnter}, chars(" SET1 ") + Keys{key::kEnter}});
  // This handler has to hand over the next burst itself, or the second answer would never be
  // typed.
  rig.console.on_idle = [&rig, &target] {
    EXPECT_EQ(target, "OLD");  // nothing reaches the caller before an item is accepted
    rig.type_next_burst();
  };
  rig.keyboard.read_answer(target);
  EXPECT_EQ(target, "SET1");
  // The second question mark is followed by its own space and then the typed leading space, which
  // stays on the screen although the stored item is trimmed.
  EXPECT_EQ(rig.rows(10, 14),
            "WHAT IS THE NAME FOR THIS QUESTION SET? a,b\n"
            "\n"
            "Redo from start\n"
            "?  SET1\n");
  EXPECT_EQ(rig.state.cursor_row, 14);
  EXPECT_EQ(rig.state.cursor_column, 1);
}

TEST(AnswerTest, ConfirmationAnswerLayout) {
  Rig rig;
  rig.screen.move_cursor(23, 27);
  rig.screen.print_text("IS THE ABOVE CORRECT (Y/N)");
  Text target;
  // The empty first burst makes the keyboard wait before any key, so seen[0] holds the place where
  // typing starts.
  rig.type_bursts({{}, chars("y") + Keys{key::kEnter}});
  rig.keyboard.read_answer(target);
  EXPECT_EQ(target, "y");
  ASSERT_FALSE(rig.seen.empty());
  EXPECT_EQ(rig.seen[0].row, 23);  // typing starts in column 55
  EXPECT_EQ(rig.seen[0].column, 55);
  EXPECT_EQ(rig.state.cell(23, 53).code, '?');
  EXPECT_EQ(rig.state.cell(23, 54).code, ' ');
  EXPECT_EQ(rig.rows(23, 23), std::string(26, ' ') + "IS THE ABOVE CORRECT (Y/N)? y");
  EXPECT_EQ(rig.state.cursor_row, 24);
  EXPECT_EQ(rig.state.cursor_column, 1);
}

TEST(AnswerTest, QuestionMarkEndingTheRowStartsTypingOnTheNext) {
  Rig rig;
  rig.screen.move_cursor(5, 1);
  // The 78 dashes leave column 79 for the question mark and column 80 for its space, so the answer
  // begins in row 6, column 1.
  rig.screen.print_text(std::string(78, '-'));
  Text target;
  rig.type_bursts({chars("\" A, B\"") + Keys{key::kEnter}});
  rig.keyboard.read_answer(target);
  EXPECT_EQ(target, " A, B");
  EXPECT_EQ(rig.rows(5, 7), std::string(78, '-') + "?\n\" A, B\"\n");
  EXPECT_EQ(rig.state.cursor_row, 7);
  EXPECT_EQ(rig.state.cursor_column, 1);
}

}  // namespace
}  // namespace torgen::test
