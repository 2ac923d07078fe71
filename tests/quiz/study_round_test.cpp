// A study session on the screen over a FakeConsole: chosen with F2 on the chooser,
// the + key, a missed question asked again, Esc and a break keeping the answers,
// and the end of the session with the chart of the boxes in the font's blocks.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>

#include "quiz/quiz.h"
#include "quiz/study_state.h"
#include "screen/hook.h"
#include "screen/screen_state.h"
#include "support/fake_console.h"
#include "support/picture.h"
#include "tests/quiz/screen_run.h"

namespace torgen::quiz {
namespace {

using test::FakeConsole;

class StudyRun : public ScreenRun {
 protected:
  void SetUp() override {
    ScreenRun::SetUp();
    if (HasFatalFailure()) return;
    if (const char* old = std::getenv("XDG_STATE_HOME")) old_state_ = old;
    ::setenv("XDG_STATE_HOME", (dir() / "state").c_str(), 1);
    std::ofstream("QUIZ.DAT", std::ios::binary) << kThree;
  }
  void TearDown() override {
    old_state_ ? ::setenv("XDG_STATE_HOME", old_state_->c_str(), 1) : ::unsetenv("XDG_STATE_HOME");
    ScreenRun::TearDown();
  }
  // The screen at the step "END" is kept.
  void typed(const Step& step) override {
    if (step.keys == "END") {
      pictured_ = test::graphics_text(state_, 3, 24);
      pictured_state_ = state_;
    }
  }

  // The boxes of the three questions in the state, as "2 2 1" ("-" for new).
  std::string boxes() const {
    const StudyState state(state_directory(), std::filesystem::canonical(dir() / "QUIZ.DAT").string(), false);
    std::string out;
    const std::array<std::array<std::string_view, 5>, 3> q = {{
        {"WHO BUILT THE ARK?", "", "NOAH, MOSES OR ADAM", "NOAH", "GEN 6:14"},
        {"WHO DREW MOSES OUT OF THE WATER?", "", "", "PHARAOH'S DAUGHTER", "EX 2:5"},
        {"WHICH CITY'S WALLS FELL DOWN?", "", "", "JERICHO", "JOSH 6:20"},
    }};
    for (const auto& texts : q) {
      const auto found = state.cards().find(question_key(texts));
      if (!out.empty()) out += " ";
      out += found == state.cards().end() ? std::string("-") : std::to_string(found->second.box);
    }
    return out;
  }

  std::string pictured_;  // the screen at the step "END"
  ScreenState pictured_state_;

 private:
  std::optional<std::string> old_state_;
};

TEST_F(StudyRun, F2OnTheChooserStudiesAndTheEndShowsTheChart) {
  const std::string tomorrow = day_text(local_day(std::time(nullptr)) + 1);
  EXPECT_EQ(play({}, {{{{23, "F2: STUDY"}}, "", true},
                      {{{3, "QUESTION 1 OF 3"}, {5, "WHO BUILT THE ARK?"}}, "noah\r"},
                      {{{18, "RIGHT!"}}, " "},
                      {{{3, "QUESTION 2 OF 3"}}, "aaron\r"},
                      {{{18, "NOT RIGHT"}}, "+"},  // counted right: up a box, not asked again
                      {{{3, "QUESTION 3 OF 3"}}, "x\r"},
                      {{{18, "NOT RIGHT"}}, " "},
                      {{{3, "QUESTION 1 OF 1"}, {5, "WHICH CITY'S WALLS FELL DOWN?"}}, "jericho\r"},
                      {{{18, "RIGHT!"}}, " "},
                      {{}, "END"},  // E, N and D do nothing there
                      {{}, "q"}}),
            0);
  // The score and the missed question of the first answers (the frame, the box's
  // lines and the bars' blocks show as #); the chart: 1 in box 1, 2 in box 2, bars of
  // 25 and 50 cells.
  EXPECT_EQ(pictured_,
            "# END OF THE STUDY   QUIZ.DAT                                                  #\n"
            "#  SCORE: 2 OF 3 RIGHT (67%)                                                   #\n"
            "#                                                                              #\n"
            "# MISSED QUESTIONS                                                             #\n"
            "# ############################################################################ #\n"
            "# #WHICH CITY'S WALLS FELL DOWN?                                             # #\n"
            "# #                                                                          # #\n"
            "# #ANSWER: JERICHO   VERSE: JOSH 6:20                                        # #\n"
            "# #                                                                          # #\n"
            "# #                                                                          # #\n"
            "# #                                                                          # #\n"
            "# ############################################################################ #\n"
            "# QUESTIONS BY BOX                                                             #\n"
            "#  NEW                0                                                        #\n"
            "#  BOX 1 (1 DAY)      1 #########################                              #\n"
            "#  BOX 2 (2 DAYS)     2 ##################################################     #\n"
            "#  BOX 3 (4 DAYS)     0                                                        #\n"
            "#  BOX 4 (8 DAYS)     0                                                        #\n"
            "#  BOX 5 (16 DAYS)    0                                                        #\n"
            "# NEXT DUE: " + tomorrow + " (1 QUESTION)                                            #\n"
            "# S: ANOTHER SET   Q: QUIT                                                     #\n"
            "#                                                                              #");
  // Each bar cell is the font's lower half block, so that bars one above another
  // keep apart; a count of 0 draws none.
  for (int y = 0; y < 8; ++y) {
    const std::uint8_t half = y < 4 ? 0x00 : 0xFF;
    EXPECT_EQ(pictured_state_.cell_line(17, 25, y), half) << y;
    EXPECT_EQ(pictured_state_.cell_line(17, 49, y), half) << y;
    EXPECT_EQ(pictured_state_.cell_line(17, 50, y), 0x00) << y;
    EXPECT_EQ(pictured_state_.cell_line(18, 74, y), half) << y;
    EXPECT_EQ(pictured_state_.cell_line(19, 25, y), 0x00) << y;
  }
  EXPECT_EQ(boxes(), "2 2 1");
}

TEST_F(StudyRun, EscAndABreakEndTheSessionAndKeepItsAnswers) {
  EXPECT_EQ(play({"--study", "QUIZ"}, {{{}, "noah\r"}, {{}, " "}, {{{3, "QUESTION 2 OF 3"}}, "\x1b"},
                                       {{{4, "SCORE: 1 OF 1 RIGHT (100%)"}, {7, "NO QUESTION MISSED!"}, {16, "NEW                2"}}, "q"}}),
            0);
  EXPECT_EQ(boxes(), "2 - -");
  console_ = FakeConsole{};
  state_ = ScreenState{};
  EXPECT_EQ(play({"--study", "QUIZ"}, {{{{5, "WHO DREW MOSES"}}, "x\r"}, {{}, "\x03"}, {{}, " "}}), 130);
  EXPECT_EQ(boxes(), "2 1 -");
}

}  // namespace
}  // namespace torgen::quiz
