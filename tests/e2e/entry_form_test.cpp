// The question entry form of the real torgen in a pty: the graphics-mode picture
// (frame, banner, captions, boxes), the field limits, the upper-cased answer and
// the confirmation prompt.
#include <array>

#include "e2e/e2e_support.h"

namespace torgen::e2e {
namespace {

// A row inside the frame: the frame's edges in columns 1 and 80.
RowPicture framed() { return RowPicture().put(1, "\u2502").put(80, "\u2502"); }
// A box edge row from column 3 over `width` inner cells, inside the frame.
std::string box_edge(bool top, int width) {
  return framed()
      .put(3, top ? "\u250C" : "\u2514")
      .repeat(4, width, "\u2500")
      .put(4 + width, top ? "\u2510" : "\u2518")
      .str();
}
// A box's inner row: its edges in column 3 and after `width` cells, `text` from column 4.
std::string box_inside(std::string_view text, int width) {
  return framed().put(3, "\u2502").put(4, text).put(4 + width, "\u2502").str();
}
std::string caption(std::string_view text) { return framed().put(3, text).str(); }
std::string empty_row() { return framed().str(); }

// The whole form while the verse is typed, with the texts typed above.
std::vector<std::string> form_picture(std::string_view line1, std::string_view line2, std::string_view choices,
                                      std::string_view answer) {
  return {
      RowPicture().put(1, "\u250C").repeat(2, 78, "\u2500").put(80, "\u2510").put(4, text::kBanner).str(),
      empty_row(),                                  // 2
      caption("QUESTION"),                          // 3
      box_edge(true, 74),                           // 4: question box
      box_inside(line1, 74),                        // 5
      box_inside(line2, 74),                        // 6
      box_edge(false, 74),                          // 7
      caption("MULTIPLE CHOICE (OPTIONAL)"),        // 8
      box_edge(true, 74),                           // 9: multiple-choice box
      box_inside(choices, 74),                      // 10
      box_edge(false, 74),                          // 11
      empty_row(),                                  // 12
      caption("CORRECT ANSWER"),                    // 13
      box_edge(true, 22),                           // 14: answer box
      box_inside(answer, 22),                       // 15
      box_edge(false, 22),                          // 16
      empty_row(),                                  // 17
      caption("VERSE WHERE QUESTION IS FOUND"),     // 18
      box_edge(true, 22),                           // 19: verse box
      box_inside("", 22),                           // 20
      box_edge(false, 22),                          // 21
      empty_row(),                                  // 22
      empty_row(),                                  // 23
      empty_row(),                                  // 24
      RowPicture().put(1, "\u2514").repeat(2, 78, "\u2500").put(80, "\u2518").str(),
  };
}

// A fresh form, waiting for the first question line.
std::vector<std::string> fresh_form_picture() {
  auto rows = form_picture("", "", "", "");
  for (int r = 8; r <= 21; ++r) rows[static_cast<std::size_t>(r - 1)] = empty_row();
  return rows;
}

class EntryForm : public TorgenTest {
 protected:
  void expect_picture(const std::vector<std::string>& expected) {
    std::string diff;
    EXPECT_TRUE(rows_match(expected, screen_rows(screen()), &diff)) << diff;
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

  EXPECT_EQ(screen().cursor_row(), 20);
  EXPECT_EQ(screen().cursor_column(), 4);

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

// How a case shows in test listings and failure messages.
[[maybe_unused]] void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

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
