// The question entry form: frame, banner, captions and boxes at their rows, columns
// and pixels; the field limits with the bell and the cleared form; the answer stored
// upper-cased while the screen keeps what was typed.
#include <cctype>

#include "flow_harness.h"
#include "support/picture.h"

namespace torgen::test {
namespace {

const std::string kBanner = "[   T O R M A L E N    Q U E S T I O N  G E N E R A T O R   ]";

// A row inside the screen frame: the frame's left and right edges with `pieces`.
std::string framed(std::vector<std::pair<int, std::string>> pieces = {}) {
  pieces.insert(pieces.begin(), {1, "#"});
  pieces.push_back({80, "#"});
  return row_of(pieces);
}

// The rows of the form as far as it is drawn: `fields` of 1 (the question box),
// 2 (and the multiple-choice box), 3 (and the answer box) or 4 (all four).
std::vector<std::pair<int, std::string>> form(int fields) {
  std::vector<std::pair<int, std::string>> rows;
  rows.push_back({1, row_of({{1, "###"}, {4, kBanner}, {65, std::string(16, '#')}})});
  for (int row = 2; row <= 24; ++row) rows.push_back({row, framed()});
  // The frame's bottom edge, pixel line 199, is the bottom line of row 25's cells:
  // exactly the underscore's glyph.
  std::string bottom = "#";
  bottom.append(78, '_');
  bottom += '#';
  rows.push_back({25, bottom});
  auto set = [&](int row, std::vector<std::pair<int, std::string>> pieces) {
    rows[static_cast<std::size_t>(row - 1)].second = framed(std::move(pieces));
  };
  const std::string wide_edge(76, '#');  // x 20..620: columns 3..78
  const std::string narrow_edge(24, '#');  // x 20..200: columns 3..26
  set(3, {{3, "QUESTION"}});
  set(4, {{3, wide_edge}});
  set(5, {{3, "#"}, {78, "#"}});
  set(6, {{3, "#"}, {78, "#"}});
  set(7, {{3, wide_edge}});
  if (fields >= 2) {
    set(8, {{3, "MULTIPLE CHOICE (OPTIONAL)"}});
    set(9, {{3, wide_edge}});
    set(10, {{3, "#"}, {78, "#"}});
    set(11, {{3, wide_edge}});
  }
  if (fields >= 3) {
    set(13, {{3, "CORRECT ANSWER"}});
    set(14, {{3, narrow_edge}});
    set(15, {{3, "#"}, {26, "#"}});
    set(16, {{3, narrow_edge}});
  }
  if (fields >= 4) {
    set(18, {{3, "VERSE WHERE QUESTION IS FOUND"}});
    set(19, {{3, narrow_edge}});
    set(20, {{3, "#"}, {26, "#"}});
    set(21, {{3, narrow_edge}});
  }
  return rows;
}

// Puts a typed field into a row of the form: the field from column 4, the box's
// right edge in `edge_column` unless the text covers it.
void put_field(std::vector<std::pair<int, std::string>>& rows, int row, const std::string& text, int edge_column) {
  std::vector<std::pair<int, std::string>> pieces{{3, "#"}, {edge_column, "#"}, {4, text}};
  rows[static_cast<std::size_t>(row - 1)].second = framed(pieces);
}

using EntryTest = FlowTest;

TEST_F(EntryTest, TheFormIsBuiltUpFieldByField) {
  then_enter("SET");
  then([this] {
    EXPECT_EQ(screen_text(), rows_picture(form(1)));
    EXPECT_EQ(state_.cursor_row, 5);
    EXPECT_EQ(state_.cursor_column, 4);
    // The question box's top left corner, (20, 28), in the cell at row 4, column 3.
    EXPECT_EQ(pixel_picture(state_, 16, 26, 27, 30),
              "............\n"
              "............\n"
              "....########\n"
              "....#.......\n"
              "....#.......");
    // The bottom right corner of the frame, (639, 199).
    EXPECT_EQ(pixel_picture(state_, 632, 196, 639, 199),
              ".......#\n"
              ".......#\n"
              ".......#\n"
              "########");
    console_.type_text("WHO BUILT THE ARK?\r");
  });
  then([this] {
    EXPECT_EQ(state_.cursor_row, 6);
    EXPECT_EQ(state_.cursor_column, 4);
    console_.type_text("\r");
  });
  then([this] {
    auto rows = form(2);
    put_field(rows, 5, "WHO BUILT THE ARK?", 78);
    EXPECT_EQ(screen_text(), rows_picture(rows));
    EXPECT_EQ(state_.cursor_row, 10);
    console_.type_text("NOAH, MOSES OR ADAM\r");
  });
  then([this] {
    EXPECT_EQ(state_.cursor_row, 15);
    console_.type_text("noah\r");
  });
  then([this] {
    auto rows = form(4);
    put_field(rows, 5, "WHO BUILT THE ARK?", 78);
    put_field(rows, 10, "NOAH, MOSES OR ADAM", 78);
    put_field(rows, 15, "noah", 26);
    EXPECT_EQ(screen_text(), rows_picture(rows)) << "the screen keeps the answer as typed";
    EXPECT_EQ(state_.cursor_row, 20);
    EXPECT_EQ(state_.cursor_column, 4);
    console_.type_text("GEN 6:14\r");
  });
  then_enter("y");
  then([this] {
    EXPECT_EQ(file("SET.DAT"), "\"WHO BUILT THE ARK?\",\"\",\"NOAH, MOSES OR ADAM\",\"NOAH\",\"GEN 6:14\"\r\n")
        << "the answer is stored upper-cased";
  });
  EXPECT_EQ(run(), kStatusAfterBreak);
}

struct LimitCase {
  const char* name;
  std::vector<std::string> fields;  // typed one after the other
  bool refused;                     // after the last of them: the bell and a fresh form
};

// How a case shows in test listings and failure messages.
[[maybe_unused]] void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class FieldLimits : public FlowTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(FieldLimits, AFieldOverItsLimitRingsTheBellAndClearsTheForm) {
  const LimitCase& c = GetParam();
  then_enter("SET");
  for (std::size_t i = 0; i + 1 < c.fields.size(); ++i) {
    then([this, text = c.fields[i]] {
      EXPECT_EQ(bells(), 0) << "no check before the field's own";
      console_.type_text(text);
      console_.type(KeyEvent::character(13));
    });
  }
  then([this, text = c.fields.back()] {
    console_.type_text(text);
    console_.type(KeyEvent::character(13));
  });
  then([this, &c] {
    EXPECT_EQ(bells(), c.refused ? 1 : 0);
    if (c.refused) {
      EXPECT_EQ(screen_text(), rows_picture(form(1))) << "every field empty again";
      EXPECT_EQ(state_.cursor_row, 5);
      EXPECT_EQ(state_.cursor_column, 4);
    } else {
      EXPECT_NE(screen_text(), rows_picture(form(1)));
    }
  });
  EXPECT_EQ(run(), kStatusAfterBreak);
}

const std::string k74(74, 'a');
const std::string k75(75, 'b');
const std::string k22(22, 'c');
const std::string k23(23, 'd');

INSTANTIATE_TEST_SUITE_P(
    Entry, FieldLimits,
    ::testing::Values(LimitCase{"first line 75, refused after the second", {k75, "x"}, true},
                      LimitCase{"second line 75", {"x", k75}, true},
                      LimitCase{"both lines 74", {k74, k74}, false},
                      LimitCase{"choices 75", {"x", "", k75}, true},
                      LimitCase{"choices 74", {"x", "", k74}, false},
                      LimitCase{"answer 23", {"x", "", "", k23}, true},
                      LimitCase{"answer 22", {"x", "", "", k22}, false},
                      LimitCase{"verse 23", {"x", "", "", "", k23}, true},
                      LimitCase{"verse 22", {"x", "", "", "", k22}, false}),
    [](const ::testing::TestParamInfo<LimitCase>& param_info) {
      std::string name;
      for (const char* p = param_info.param.name; *p != '\0'; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST_F(EntryTest, FieldsAreStoredExactlyAsTyped) {
  then_enter("SET");
  then_question("  'A, B'  ", "", "1,2,'3'", "a\x82z", " v ");
  then_enter("Y");
  then([this] {
    EXPECT_EQ(file("SET.DAT"), "\"  'A, B'  \",\"\",\"1,2,'3'\",\"A\x82Z\",\" v \"\r\n")
        << "blanks, commas and apostrophes stay; only a..z are upper-cased";
  });
  EXPECT_EQ(run(), kStatusAfterBreak);
}

}  // namespace
}  // namespace torgen::test
