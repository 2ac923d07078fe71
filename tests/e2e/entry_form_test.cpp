// The question entry form of the real torgen in a pty: the graphics-mode picture
// (frame, banner, captions, boxes), the field limits, the upper-cased answer and
// the confirmation prompt.
#include <array>

#include "e2e/e2e_support.h"

namespace torgen::e2e {
namespace {

// Rows of the form picture: '|' frame edges in columns 1 and 80, `inner` in columns 2..79.
std::string framed(std::string inner) {
  inner.resize(78, ' ');
  return "|" + inner + "|";
}
// A box row from column 3: '+' corners and `fill` ('-' for an edge, or the field
// text) over `width` cells.
std::string box_row(char left, std::string fill, int width, char right) {
  fill.resize(static_cast<std::size_t>(width), ' ');
  return framed(std::string(" ") + left + fill + right);
}
std::string edge(int width) { return std::string(static_cast<std::size_t>(width), '-'); }

// The picture of the whole form while the verse is typed, with the texts typed above.
std::vector<std::string> form_picture(const std::string& line1, const std::string& line2, const std::string& choices,
                                      const std::string& answer) {
  std::string top = "+--" + std::string(text::kBanner) + edge(15) + "+";
  return {
      top,                                        // 1: frame top under the banner
      framed(""),                                 // 2
      framed(" QUESTION"),                        // 3
      box_row('+', edge(74), 74, '+'),            // 4: question box, top edge
      box_row('|', line1, 74, '|'),               // 5
      box_row('|', line2, 74, '|'),               // 6
      box_row('+', edge(74), 74, '+'),            // 7: bottom edge
      framed(" MULTIPLE CHOICE (OPTIONAL)"),      // 8
      box_row('+', edge(74), 74, '+'),            // 9: multiple-choice box
      box_row('|', choices, 74, '|'),             // 10
      box_row('+', edge(74), 74, '+'),            // 11
      framed(""),                                 // 12
      framed(" CORRECT ANSWER"),                  // 13
      box_row('+', edge(22), 22, '+'),            // 14: answer box
      box_row('|', answer, 22, '|'),              // 15
      box_row('+', edge(22), 22, '+'),            // 16
      framed(""),                                 // 17
      framed(" VERSE WHERE QUESTION IS FOUND"),   // 18
      box_row('+', edge(22), 22, '+'),            // 19: verse box
      box_row('|', "@", 22, '|'),                 // 20: the cursor where the verse starts
      box_row('+', edge(22), 22, '+'),            // 21
      framed(""),                                 // 22
      framed(""),                                 // 23
      framed(""),                                 // 24
      "+" + edge(78) + "+",                       // 25: frame bottom
  };
}

// The picture of a fresh form, waiting for the first question line.
std::vector<std::string> fresh_form_picture() {
  auto rows = form_picture("@", "", "", "");
  for (int r = 8; r <= 21; ++r) rows[static_cast<std::size_t>(r - 1)] = framed("");
  return rows;
}

class EntryForm : public TorgenTest {
 protected:
  void expect_picture(const std::vector<std::string>& expected) {
    std::string diff;
    EXPECT_TRUE(picture_matches(expected, picture(screen()), &diff)) << diff << "screen:\n" << screen().text();
  }
};

TEST_F(EntryForm, GraphicsFormShowsFrameBannerCaptionsAndBoxes) {
  start();
  name_set("ARK");
  session().settle();
  expect_picture(fresh_form_picture());

  type("WHO BUILT THE ARK?");
  type(key::kEnter);
  wait_cursor(6, 4);
  type(key::kEnter);
  wait_at(8, 3, "MULTIPLE CHOICE (OPTIONAL)", 10, 4);
  type("NOAH, MOSES OR ADAM");
  type(key::kEnter);
  wait_at(13, 3, "CORRECT ANSWER", 15, 4);
  type("noah");
  type(key::kEnter);
  wait_at(18, 3, "VERSE WHERE QUESTION IS FOUND", 20, 4);
  session().settle();
  expect_picture(form_picture("WHO BUILT THE ARK?", "", "NOAH, MOSES OR ADAM", "noah"));

  // Edges that lie on a cell's border or across its middle have one nearest character.
  const auto& s = screen();
  struct Edge {
    int row, column;
    const char* shown;
  };
  for (const Edge& e : {Edge{1, 2, "\u2594"}, Edge{1, 70, "\u2594"}, Edge{25, 40, "\u2581"}, Edge{12, 1, "\u258F"},
                        Edge{12, 80, "\u2595"}, Edge{4, 40, "\u2500"}, Edge{9, 40, "\u2500"}, Edge{14, 10, "\u2500"},
                        Edge{5, 3, "\u2502"}, Edge{10, 78, "\u2502"}, Edge{15, 26, "\u258F"}, Edge{20, 3, "\u2502"}}) {
    EXPECT_EQ(s.cell(e.row, e.column), e.shown) << "edge cell " << e.row << "," << e.column;
  }

  type("GEN 6:14");
  type(key::kEnter);
  wait_prompt23(27, text::kConfirm);
  EXPECT_TRUE(shows_at(screen(), 15, 4, "noah "));  // shown as typed
  answer_row23("Y");
  wait_prompt23(18, text::kAnotherQuestion);
  EXPECT_EQ(read_file(dir_.file("ARK.DAT")),
            "\"WHO BUILT THE ARK?\",\"\",\"NOAH, MOSES OR ADAM\",\"NOAH\",\"GEN 6:14\"\r\n");
}

// One limit case: the five fields typed in turn, and the field after which the bell
// and a fresh form come (-1: all accepted, the confirmation prompt comes).
struct LimitCase {
  const char* name;
  std::array<std::string, 5> fields;
  int refused_after;
};

class EntryLimits : public EntryForm, public testing::WithParamInterface<LimitCase> {};

TEST_P(EntryLimits, FieldOverItsLimitRingsTheBellAndClearsTheForm) {
  const LimitCase& c = GetParam();
  start();
  name_set("LIMITS");
  // Where each field is typed, and the caption that appears once the field above it is accepted.
  const std::array<std::pair<int, const char*>, 5> next = {{{6, nullptr},
                                                            {10, "MULTIPLE CHOICE (OPTIONAL)"},
                                                            {15, "CORRECT ANSWER"},
                                                            {20, "VERSE WHERE QUESTION IS FOUND"},
                                                            {0, nullptr}}};
  const int last = c.refused_after < 0 ? 4 : c.refused_after;
  for (int i = 0; i <= last; ++i) {
    const auto index = static_cast<std::size_t>(i);
    type(c.fields[index]);
    type(key::kEnter);
    if (i == last) break;
    if (next[index].second != nullptr) {
      wait_at(next[index].first - 2, 3, next[index].second, next[index].first, 4);
    } else {
      wait_cursor(next[index].first, 4);
    }
  }
  if (c.refused_after < 0) {
    wait_prompt23(27, text::kConfirm);
    EXPECT_EQ(screen().bells(), 0);
    return;
  }
  wait([](const VtermScreen& s) { return s.bells() == 1 && s.cursor_row() == 5 && s.cursor_column() == 4; },
       "the bell and a fresh form");
  session().settle();
  expect_picture(fresh_form_picture());
  EXPECT_EQ(screen().bells(), 1);
  // The caption of the field after the refused one was never drawn.
  if (c.refused_after < 4) {
    const char* caption = next[static_cast<std::size_t>(c.refused_after)].second;
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(session().raw_output().find(caption), std::string::npos);
  }
}

std::string n(int count, char c = 'A') { return std::string(static_cast<std::size_t>(count), c); }

INSTANTIATE_TEST_SUITE_P(
    Limits, EntryLimits,
    testing::Values(LimitCase{"FirstLineOf75RefusedAfterTheSecond", {n(75), "", "", "", ""}, 1},
                    LimitCase{"SecondLineOf75", {"", n(75), "", "", ""}, 1},
                    LimitCase{"ChoicesOf75", {"Q", "", n(75, 'C'), "", ""}, 2},
                    LimitCase{"AnswerOf23", {"Q", "", "", n(23, 'a'), ""}, 3},
                    LimitCase{"VerseOf23", {"Q", "", "", "", n(23, 'V')}, 4},
                    LimitCase{"EveryFieldAtItsLimit", {n(74), n(74, 'B'), n(74, 'C'), n(22, 'd'), n(22, 'V')}, -1},
                    LimitCase{"EveryFieldEmpty", {"", "", "", "", ""}, -1}),
    [](const testing::TestParamInfo<LimitCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace torgen::e2e
