// nivor's round in a real pty, read back through libvterm: the chooser, a question
// screen in the entry form's look, judging, the near-answer key, the end of the
// round, and every way out giving the terminal back.
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>

#include "e2e/e2e_support.h"
#include "e2e/nivor_support.h"

namespace torgen::e2e {
namespace {

class NivorRound : public NivorTest {};

// The question screen: frame, banner, counts, the question box and the answer field.
TEST_F(NivorRound, AQuestionScreenInTheEntryFormsLook) {
  write_file(dir_.file("QUIZ.DAT"), two_questions());
  start_nivor({"QUIZ"});
  wait_question(1);
  EXPECT_TRUE(shows_at(screen(), 1, 16, kBanner)) << screen().text();
  EXPECT_TRUE(shows_at(screen(), 3, 3, "QUESTION 1 OF 2")) << screen().text();
  EXPECT_TRUE(shows_at(screen(), 3, 67, "SCORE 0 OF 0")) << screen().text();
  EXPECT_TRUE(shows_at(screen(), 5, 4, "WHO BUILT THE ARK?")) << screen().text();
  EXPECT_TRUE(shows_at(screen(), 8, 3, "MULTIPLE CHOICE")) << screen().text();
  EXPECT_TRUE(shows_at(screen(), 10, 4, "NOAH, MOSES OR ADAM")) << screen().text();
  EXPECT_TRUE(shows_at(screen(), 13, 3, "YOUR ANSWER")) << screen().text();
  EXPECT_EQ(screen().cursor_row(), 15);
  EXPECT_EQ(screen().cursor_column(), 4);
  type("q");
  type_esc();
  wait_end_screen();
  type("q");
  EXPECT_EQ(session().wait_exit(), 0);
  expect_terminal_as_found();
}

// A whole round: right with blanks and lower case, wrong, the near-answer key, the
// missed one asked again, and the end with its score.
TEST_F(NivorRound, AWholeRound) {
  write_file(dir_.file("QUIZ.DAT"), three_questions());
  start_nivor({"QUIZ.DAT"});
  wait_question(1);
  type("  noah   ");
  type(key::kEnter);
  wait_text(18, 3, "RIGHT!");
  EXPECT_TRUE(shows_at(screen(), 20, 30, "GEN 6:14")) << screen().text();
  type(" ");
  wait_question(2);
  EXPECT_TRUE(shows_at(screen(), 3, 67, "SCORE 1 OF 1")) << screen().text();
  type("AARON");
  type(key::kEnter);
  wait_text(18, 3, "NOT RIGHT. THE ANSWER IS");
  EXPECT_TRUE(shows_at(screen(), 20, 4, "PHARAOH'S DAUGHTER")) << screen().text();
  EXPECT_TRUE(shows_at(screen(), 20, 30, "EX 2:5")) << screen().text();
  type(" ");
  wait_question(3);
  type("JERICO");
  type(key::kEnter);
  wait_text(18, 3, "NOT RIGHT. THE ANSWER IS");
  type("+");  // the quizmaster counts the near answer
  wait_end_screen();
  EXPECT_TRUE(shows_at(screen(), 5, 4, "SCORE: 2 OF 3 RIGHT (67%)")) << screen().text();
  EXPECT_TRUE(shows_at(screen(), 9, 4, "WHO DREW MOSES OUT OF THE WATER?")) << screen().text();
  EXPECT_TRUE(shows_at(screen(), 11, 4, "ANSWER: PHARAOH'S DAUGHTER   VERSE: EX 2:5")) << screen().text();
  EXPECT_FALSE(screen().text().find("JERICHO") != std::string::npos) << "counted right, not missed";
  type("a");
  wait_question(1);
  EXPECT_TRUE(shows_at(screen(), 3, 3, "QUESTION 1 OF 1")) << screen().text();
  type("pharaoh's  daughter");
  type(key::kEnter);
  wait_text(18, 3, "RIGHT!");
  type(" ");
  wait_end_screen();
  EXPECT_TRUE(shows_at(screen(), 5, 4, "SCORE: 1 OF 1 RIGHT (100%)")) << screen().text();
  EXPECT_TRUE(shows_at(screen(), 8, 3, "NO QUESTION MISSED!")) << screen().text();
  type("q");
  EXPECT_EQ(session().wait_exit(), 0);
  expect_terminal_as_found();
}

// Every letter that fits is kept, pasted or typed fast: the field holds 74
// characters, and only those past it are refused, each with a bell.
TEST_F(NivorRound, APasteKeepsEveryLetterThatFits) {
  write_file(dir_.file("QUIZ.DAT"), "\"WHAT WAS SAID FIRST?\",\"\",\"\",\"LET THERE BE LIGHT\",\"GEN 1:3\"\r\n" +
                                        two_questions());
  start_nivor({"QUIZ"});
  wait_question(1);
  type("  let there   be light ");  // one paste, more than a batch
  wait_cursor(15, 27);
  EXPECT_TRUE(shows_at(screen(), 15, 4, "  let there   be light ")) << screen().text();
  type(key::kEnter);
  wait_text(18, 3, "RIGHT!");
  type(" ");
  wait_question(2);
  type("abcdefghijklmnopqrstuvwxyz");
  wait_cursor(15, 30);
  EXPECT_TRUE(shows_at(screen(), 15, 4, "abcdefghijklmnopqrstuvwxyz")) << screen().text();
  const auto bells = [this] { return std::count(session().raw_output().begin(), session().raw_output().end(), '\a'); };
  const auto bells_before = bells();
  type(std::string(54, 'X'));  // 48 fit, 6 do not
  wait_cursor(15, 78);
  session().settle();
  EXPECT_TRUE(shows_at(screen(), 15, 4, "abcdefghijklmnopqrstuvwxyz" + std::string(48, 'X')) &&
              cell_is(screen(), 15, 78, "│"))
      << screen().text();
  EXPECT_EQ(bells() - bells_before, 6);
  session().signal(SIGINT);
  EXPECT_EQ(press_until_exit(), 130);
  expect_terminal_as_found();
}

// The chooser: every *.DAT in any case, newest first, with its question count;
// Down and Enter pick one, and so does typing its name.
TEST_F(NivorRound, TheChooserListsTheSetsNewestFirst) {
  write_file(dir_.file("OLD.DAT"), two_questions());
  write_file(dir_.file("new.dat"), three_questions());
  write_file(dir_.file("MID.Dat"), two_questions() + "BROKEN\r\n");
  write_file(dir_.file("NOTES.TXT"), two_questions());
  set_mtime("OLD.DAT", 1000000000);
  set_mtime("MID.Dat", 1100000000);
  set_mtime("new.dat", 1200000000);
  start_nivor();
  wait_text(3, 3, "CHOOSE A QUESTION SET");
  EXPECT_TRUE(cell_is(screen(), 5, 4, "►")) << screen().text();
  EXPECT_TRUE(shows_at(screen(), 5, 6, "new.dat       3 QUESTIONS")) << screen().text();
  EXPECT_TRUE(shows_at(screen(), 6, 6, "MID.Dat       2 QUESTIONS       1 SKIPPED")) << screen().text();
  EXPECT_TRUE(shows_at(screen(), 7, 6, "OLD.DAT       2 QUESTIONS")) << screen().text();
  EXPECT_EQ(screen().text().find("NOTES"), std::string::npos);
  type("\x1b[B");  // Down
  wait([](const VtermScreen& s) { return cell_is(s, 6, 4, "►"); }, "the marker on the second set");
  type(key::kEnter);
  wait_question(1);
  EXPECT_TRUE(shows_at(screen(), 24, 3, "1 LINE OF THE SET SKIPPED")) << screen().text();
  type_esc();
  wait_end_screen();
  type("s");
  wait_text(3, 3, "CHOOSE A QUESTION SET");
  type("ol");
  wait([](const VtermScreen& s) { return cell_is(s, 7, 4, "►") && shows_at(s, 20, 3, "SET: ol"); },
       "the marker on OLD.DAT");
  type(key::kEnter);
  wait_question(1);
  EXPECT_TRUE(shows_at(screen(), 3, 3, "QUESTION 1 OF 2")) << screen().text();
  type_esc();
  wait_end_screen();
  type("q");
  EXPECT_EQ(session().wait_exit(), 0);
  expect_terminal_as_found();
}

// A shuffled round shows its seed, and the seed repeats the order.
TEST_F(NivorRound, AShuffledRoundShowsItsSeed) {
  write_file(dir_.file("QUIZ.DAT"), three_questions());
  start_nivor({"--seed", "7", "QUIZ"});
  wait_question(1);
  EXPECT_TRUE(shows_at(screen(), 3, 58, "SCORE 0 OF 0   SEED 7")) << screen().text();
  const std::string first = row_part(screen(), 5, 4, 40);
  type_esc();
  wait_end_screen();
  type("q");
  EXPECT_EQ(session().wait_exit(), 0);
  session_.reset();
  start_nivor({"--seed=7", "QUIZ"});
  wait_question(1);
  EXPECT_EQ(row_part(screen(), 5, 4, 40), first);
  type_esc();
  wait_end_screen();
  type("q");
  EXPECT_EQ(session().wait_exit(), 0);
}

// Every way out gives the terminal back: Esc and Q, a break at a question, at the
// chooser and at the end, SIGTERM and SIGHUP.
struct WayOut {
  const char* name;
  std::vector<std::string> args;
  std::string where;  // "question", "chooser", "end"
  int signal;         // 0: the keys Esc, Q
  int status;
};
[[maybe_unused]] void PrintTo(const WayOut& w, std::ostream* os) { *os << w.name; }

class NivorWayOut : public NivorTest, public testing::WithParamInterface<WayOut> {};

TEST_P(NivorWayOut, GivesTheTerminalBack) {
  const WayOut& w = GetParam();
  write_file(dir_.file("QUIZ.DAT"), two_questions());
  start_nivor(w.args);
  if (w.where == "chooser") {
    wait_text(3, 3, "CHOOSE A QUESTION SET");
  } else {
    wait_question(1);
    type("NOAH");
    type(key::kEnter);
    wait_text(18, 3, "RIGHT!");
    type(" ");
    wait_question(2);
  }
  if (w.where == "end") {
    type_esc();
    wait_end_screen();
  }
  int status;
  if (w.signal == 0) {
    if (w.where != "end") type_esc();
    if (w.where == "question") wait_end_screen();
    if (w.where != "chooser") type("q");
    status = session().wait_exit();
  } else {
    session().signal(w.signal);
    status = w.signal == SIGINT ? press_until_exit() : session().wait_exit();
  }
  EXPECT_EQ(status, w.status);
  expect_terminal_as_found();
  if (w.signal == SIGINT && w.where != "chooser") {
    EXPECT_NE(screen().text().find("QUIZ.DAT: 1 OF 1 RIGHT (100%)"), std::string::npos)
        << "the score so far on the main screen:\n" << screen().text();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, NivorWayOut,
    testing::Values(WayOut{"EscAndQ", {"QUIZ"}, "question", 0, 0},
                    WayOut{"EscAtTheChooser", {}, "chooser", 0, 0},
                    WayOut{"BreakAtAQuestion", {"QUIZ"}, "question", SIGINT, 130},
                    WayOut{"BreakAtTheChooser", {}, "chooser", SIGINT, 130},
                    WayOut{"BreakAtTheEnd", {"QUIZ"}, "end", SIGINT, 130},
                    WayOut{"Terminate", {"QUIZ"}, "question", SIGTERM, 128 + SIGTERM},
                    WayOut{"HangUp", {"QUIZ"}, "question", SIGHUP, 128 + SIGHUP}),
    [](const testing::TestParamInfo<WayOut>& p) { return std::string(p.param.name); });

// Ctrl+C typed at a question is the break too.
TEST_F(NivorRound, CtrlCIsABreak) {
  write_file(dir_.file("QUIZ.DAT"), two_questions());
  start_nivor({"QUIZ"});
  wait_question(1);
  type(key::kCtrlC);
  EXPECT_EQ(press_until_exit(), 130);
  expect_terminal_as_found();
}

// A terminal too small for the screen: the notice names nivor, the program that runs.
TEST_F(NivorRound, TheSizeNoticeNamesNivor) {
  write_file(dir_.file("QUIZ.DAT"), two_questions());
  PtyOptions options;
  options.args = {"QUIZ"};
  options.working_directory = dir_.path();
  options.rows = 24;
  session_ = std::make_unique<PtySession>(NIVOR_BINARY, options);
  wait([](const VtermScreen& s) { return s.text().find("80).") != std::string::npos; }, "the size notice");
  std::string joined;
  for (int row = 1; row <= 24; ++row) {
    const std::string text = row_part(screen(), row, 1);
    if (!text.empty()) joined += (joined.empty() ? "" : " ") + text;
  }
  EXPECT_EQ(joined, "nivor needs a terminal of at least 80 x 25; this one is 80 x 24. Make the window at least "
                    "80 x 25 (xterm: resize -s 25 80).");
  session().signal(SIGTERM);
  EXPECT_EQ(session().wait_exit(), 128 + SIGTERM);
  expect_terminal_as_found();
}

// The loop on Linux in one pty: torgen authors a set, its hand-off starts nivor
// through the NIVOR.EXE link, and the set just written is played.
TEST_F(NivorRound, TorgenHandsOverThroughTheLinkAndTheNewSetIsPlayed) {
  write_file(dir_.file("OLDER.DAT"), two_questions());
  set_mtime("OLDER.DAT", 1000000000);
  ASSERT_EQ(::symlink(NIVOR_BINARY, dir_.file("NIVOR.EXE").c_str()), 0);
  start();
  name_set("genesis");
  enter_question("WHO WAS THE FIRST MAN?", "", "ADAM, NOAH OR ABEL", "adam", "GEN 2:7");
  answer_row23("Y");
  finish_to_disk_prompt();
  type(" ");
  wait_text(3, 3, "CHOOSE A QUESTION SET");
  EXPECT_TRUE(cell_is(screen(), 5, 4, "►")) << screen().text();
  EXPECT_TRUE(shows_at(screen(), 5, 6, "GENESIS.DAT   1 QUESTION ")) << screen().text();
  EXPECT_TRUE(shows_at(screen(), 6, 6, "OLDER.DAT     2 QUESTIONS")) << screen().text();
  type(key::kEnter);
  wait_question(1);
  EXPECT_TRUE(shows_at(screen(), 5, 4, "WHO WAS THE FIRST MAN?")) << screen().text();
  EXPECT_TRUE(shows_at(screen(), 10, 4, "ADAM, NOAH OR ABEL")) << screen().text();
  type("Adam");
  type(key::kEnter);
  wait_text(18, 3, "RIGHT!");
  EXPECT_TRUE(shows_at(screen(), 20, 30, "GEN 2:7")) << screen().text();
  type(" ");
  wait_end_screen();
  EXPECT_TRUE(shows_at(screen(), 5, 4, "SCORE: 1 OF 1 RIGHT (100%)")) << screen().text();
  type("q");
  EXPECT_EQ(session().wait_exit(), 0);
  expect_terminal_as_found();
}

}  // namespace
}  // namespace torgen::e2e
