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
#include "support/temp_dir.h"

namespace torgen::quiz {
namespace {

using test::FakeConsole;

const std::string kThree =
    "\"WHO BUILT THE ARK?\",\"\",\"NOAH, MOSES OR ADAM\",\"NOAH\",\"GEN 6:14\"\r\n"
    "\"WHO DREW MOSES OUT OF THE WATER?\",\"\",\"\",\"PHARAOH'S DAUGHTER\",\"EX 2:5\"\r\n"
    "\"WHICH CITY'S WALLS FELL DOWN?\",\"\",\"\",\"JERICHO\",\"JOSH 6:20\"\r\n";

// What the player types at a wait (a key given apart for F2), and what the screen
// shows there first.
struct Step {
  std::vector<std::pair<int, std::string>> shows;
  std::string keys;
  bool f2 = false;
};

class StudyRun : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::string dir_template = test::temp_template("nivor-study");
    ASSERT_NE(::mkdtemp(dir_template.data()), nullptr);
    dir_ = dir_template;
    std::filesystem::current_path(dir_);
    if (const char* old = std::getenv("XDG_STATE_HOME")) old_state_ = old;
    ::setenv("XDG_STATE_HOME", (dir_ / "state").c_str(), 1);
    std::ofstream("QUIZ.DAT", std::ios::binary) << kThree;
  }
  void TearDown() override {
    old_state_ ? ::setenv("XDG_STATE_HOME", old_state_->c_str(), 1) : ::unsetenv("XDG_STATE_HOME");
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

  int play(std::vector<std::string> args, std::vector<Step> steps) {
    std::deque<Step> left(steps.begin(), steps.end());
    console_.on_idle = [&] {
      if (left.empty()) {
        ADD_FAILURE() << "the session waits for a key after the last step:\n" << test::graphics_text(state_, 1, 25);
        watcher_.request_break();
        console_.on_idle = [this] { console_.type(KeyEvent::character(' ')); };
        return;
      }
      const Step step = left.front();
      left.pop_front();
      for (const auto& [row, text] : step.shows) {
        const std::string shown = test::graphics_text(state_, row, row);
        EXPECT_NE(shown.find(text), std::string::npos) << "row " << row << " shows \"" << shown << "\", not \"" << text
                                                       << "\"\n" << test::graphics_text(state_, 1, 25);
      }
      if (step.f2) console_.type(KeyEvent::extended(scan::kF1 + 1));
      console_.type_text(step.keys);
      if (step.keys == "END") {
        pictured_ = test::graphics_text(state_, 3, 24);
        pictured_state_ = state_;
      }
    };
    std::vector<std::string> text = {"nivor"};
    text.insert(text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& t : text) argv.push_back(t.data());
    Options options = parse_options(static_cast<int>(argv.size()), argv.data());
    std::optional<SetQuestions> named;
    if (const std::optional<int> status = prepare_round(options, named)) return *status;
    const int status = run_round(console_, state_, watcher_, options, named);
    EXPECT_TRUE(left.empty()) << left.size() << " steps left";
    return status;
  }

  // The boxes of the three questions in the state, as "2 2 1" ("-" for new).
  std::string boxes() const {
    const StudyState state(state_directory(), std::filesystem::canonical(dir_ / "QUIZ.DAT").string(), false);
    std::string out;
    const std::array<std::array<std::string_view, 5>, 3> q = {{
        {"WHO BUILT THE ARK?", "", "NOAH, MOSES OR ADAM", "NOAH", "GEN 6:14"},
        {"WHO DREW MOSES OUT OF THE WATER?", "", "", "PHARAOH'S DAUGHTER", "EX 2:5"},
        {"WHICH CITY'S WALLS FELL DOWN?", "", "", "JERICHO", "JOSH 6:20"},
    }};
    for (const auto& texts : q) {
      const auto found = state.cards().find(question_key(texts));
      out += (out.empty() ? "" : " ") + (found == state.cards().end() ? std::string("-") : std::to_string(found->second.box));
    }
    return out;
  }

  ScreenState state_;
  KeyWatcher watcher_;
  FakeConsole console_;
  std::string pictured_;  // the screen at the step "END"
  ScreenState pictured_state_;

 private:
  std::filesystem::path previous_;
  std::filesystem::path dir_;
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
