// The quiz round over a FakeConsole: the round's model alone (tables of moves), then
// the whole round with its screen view (tables of what the player types at each
// wait and what the screen then shows) and with its transcript view (bytes in,
// bytes out), in a fresh working directory.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <utime.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quiz/quiz.h"
#include "quiz/round_model.h"
#include "screen/hook.h"
#include "screen/screen_state.h"
#include "support/fake_console.h"
#include "support/picture.h"
#include "tests/quiz/screen_run.h"

namespace torgen::quiz {
namespace {

using test::FakeConsole;

// --- the model alone --------------------------------------------------------------

class RoundModelTest : public InDirectory {};

// A round as moves: "=TEXT" answers TEXT, "+" counts a wrong answer as right, ">"
// goes on, "!" ends the round, "A" starts the missed ones again. After the moves:
// the score, the missed questions' answers, and whether the round is over.
TEST_F(RoundModelTest, MovesScoreAndMissed) {
  // The moves below lean on the stored order of this set's answers: NOAH, PHARAOH'S DAUGHTER,
  // JERICHO.
  write("QUIZ.DAT", kThree);
  const struct {
    const char* name;
    std::vector<std::string> moves;
    // Counts answers given, not questions shown: "=noah", ">", "!" leaves question 2 on show but
    // unanswered, so 1 is expected.
    std::uint64_t asked;
    std::uint64_t right;
    // A wrong answer later counted as right is not among these: "=jerico" then "+" leaves
    // PHARAOH'S DAUGHTER as the one missed of three.
    std::vector<std::string> missed;
    // False while a question is still to come, as after one answer of three, or after one of the
    // two missed ones asked again.
    bool over;
  } cases[] = {
      {"all right", {"=noah", ">", "=pharaoh's daughter", ">", "=Jericho.", ">"}, 3, 3, {}, true},
      {"one wrong, one counted right",
       {"=noah", ">", "=aaron", ">", "=jerico", "+", ">"}, 3, 2, {"PHARAOH'S DAUGHTER"}, true},
      {"+ after a right answer changes nothing", {"=noah", "+", ">"}, 1, 1, {}, false},
      {"ended before answering", {"=noah", ">", "!"}, 1, 1, {}, true},
      {"ended after a wrong answer", {"=x", "!"}, 1, 0, {"NOAH"}, true},
      {"the missed ones again",
       {"=x", ">", "=y", ">", "=jericho", ">", "A", "=noah", ">"}, 1, 1, {}, false},
      {"missed again", {"=x", ">", "=y", ">", "=z", ">", "A", "=no", ">", "=no", ">", "=no", ">"}, 3, 0,
       {"NOAH", "PHARAOH'S DAUGHTER", "JERICHO"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RoundModel round;
    // No seed, so the questions keep the file's order and each "=" move meets the question it was
    // written for.
    round.take_set(load("QUIZ.DAT"), "QUIZ.DAT", std::nullopt);
    round.start_round();
    for (const std::string& move : c.moves) {
      // The text after the "=" is the answer as typed, so "=Jericho." hands over "Jericho." with
      // its full stop and leaves the folding to the judging.
      if (move[0] == '=') {
        // A move list that runs past the last question stops the whole test here, before an answer
        // is given to a round that asks nothing.
        ASSERT_TRUE(round.asking());
        round.answer(move.substr(1));
      } else if (move == "+") {
        round.count_as_right();
      } else if (move == ">") {
        round.next();
      } else if (move == "!") {
        round.end_round();
      } else if (move == "A") {
        // The score starts afresh: "=x" and "=y" miss two and "=jericho" is right, then after "A"
        // a single "=noah" makes 1 of 1, not 2 of 4.
        round.start_again();
      }
    }
    EXPECT_EQ(round.asked(), c.asked);
    EXPECT_EQ(round.right(), c.right);
    std::vector<std::string> missed;
    for (const Question& q : round.missed()) missed.push_back(q.answer());
    EXPECT_EQ(missed, c.missed);
    EXPECT_EQ(round.over(), c.over);
  }
}

// The questions come in the stored order, or shuffled by the seed; a round of the
// missed ones asks those in the order they were missed.
TEST_F(RoundModelTest, TheOrderOfTheQuestions) {
  write("QUIZ.DAT", kThree);
  for (const std::optional<std::uint64_t> seed : {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{3}}) {
    RoundModel round;
    round.take_set(load("QUIZ.DAT"), "QUIZ.DAT", seed);
    round.start_round();
    // A second load of the same file gives the texts to compare with, apart from the copy handed
    // to the round.
    const SetQuestions set = load("QUIZ.DAT");
    // With a seed the expected order comes from the same function the shuffle tests pin; without
    // one it is the record numbers as stored.
    const std::vector<std::uint32_t> order = seed ? shuffled_order(3, *seed) : std::vector<std::uint32_t>{0, 1, 2};
    std::vector<std::string> asked;
    // number() counts from 1 and the order is indexed from 0, hence n - 1 below. The loop ends
    // when next() has gone past the last question.
    for (std::uint64_t n = 1; round.asking(); ++n) {
      EXPECT_EQ(round.number(), n);
      EXPECT_EQ(round.count(), 3u);
      EXPECT_EQ(round.question().line1(), set.items(order[n - 1])[0]);
      asked.push_back(round.question().answer());
      // Matches none of the three answers, so every question is missed and the second round must
      // ask all of them.
      round.answer("wrong");
      round.next();
    }
    // Catches a round that stops early or asks nothing, which the checks inside the loop would let
    // pass.
    EXPECT_EQ(asked.size(), 3u);
    round.start_again();
    EXPECT_EQ(round.count(), 3u);
    for (const std::string& answer : asked) {
      ASSERT_TRUE(round.asking());
      EXPECT_EQ(round.question().answer(), answer);
      // Goes on without an answer: the second round is walked just for its order, and next() is
      // expected to leave an unanswered question too.
      round.next();
    }
    EXPECT_EQ(round.shuffled(), seed.has_value());
  }
}

// With no records start_round has nothing to ask, so the round must be over before any move, with
// a score of 0 asked. The file is still written, so that this is an empty set and not an absent
// one.
TEST_F(RoundModelTest, AnEmptySetIsARoundAlreadyOver) {
  write("EMPTY.DAT", "");
  RoundModel round;
  round.take_set(load("EMPTY.DAT"), "EMPTY.DAT", std::nullopt);
  round.start_round();
  EXPECT_FALSE(round.asking());
  EXPECT_TRUE(round.over());
  EXPECT_EQ(round.asked(), 0u);
}

// --- the whole round on the screen --------------------------------------------------

// nivor's round over a FakeConsole, the player's steps typed one a wait.
class RoundRun : public ScreenRun {
 protected:
  // Counts the BEL bytes in everything the console has put out since it was made, so a test that
  // checks the count should play once on that console.
  int bells() const { return static_cast<int>(std::count(console_.output.begin(), console_.output.end(), '\a')); }
};

// Whole rounds: what the player types at each wait, what the screen shows there, and
// the exit status.
TEST_F(RoundRun, RoundsOnTheScreen) {
  const std::string esc = "\x1b";
  const struct {
    const char* name;
    // The bytes of QUIZ.DAT. Left empty, together with empty args, for the chooser case, which
    // writes two files of its own.
    std::string set;
    std::vector<std::string> args;
    // A step with an empty first part checks nothing on the screen and just types. In the first
    // case AARON stays missed while JERICO is counted right by "+", so the score is 2 of 3, shown
    // as 67%, and "a" starts a round of one question.
    std::vector<Step> steps;
  } cases[] = {
      {"right, wrong, counted right, the missed one again",
       kThree,
       {"QUIZ"},
       {{{{3, "QUESTION 1 OF 3"}, {3, "SCORE 0 OF 0"}, {5, "WHO BUILT THE ARK?"}, {10, "NOAH, MOSES OR ADAM"}},
         "  noah.  \r"},
        {{{18, "RIGHT!"}, {20, "GEN 6:14"}, {3, "SCORE 1 OF 1"}}, " "},
        {{{3, "QUESTION 2 OF 3"}}, "AARON\r"},
        {{{18, "NOT RIGHT. THE ANSWER IS"}, {20, "PHARAOH'S DAUGHTER"}, {23, "+ COUNTS IT AS RIGHT"}}, " "},
        {{{3, "QUESTION 3 OF 3"}}, "JERICO\r"},
        {{{18, "NOT RIGHT"}}, "+"},
        {{{3, "END OF THE ROUND   QUIZ.DAT"}, {5, "SCORE: 2 OF 3 RIGHT (67%)"}, {9, "WHO DREW MOSES"},
          {11, "ANSWER: PHARAOH'S DAUGHTER   VERSE: EX 2:5"}, {23, "A: ASK THE MISSED ONES AGAIN"}},
         "a"},
        {{{3, "QUESTION 1 OF 1"}, {5, "WHO DREW MOSES"}}, "pharaohs daughter\r"},
        {{{18, "RIGHT!"}}, " "},
        {{{5, "SCORE: 1 OF 1 RIGHT (100%)"}, {8, "NO QUESTION MISSED!"}}, "q"}}},
      {"Esc at a question ends the round, the question not counted",
       kThree,
       {"QUIZ"},
       {{{}, "noah\r"}, {{}, " "}, {{{3, "QUESTION 2 OF 3"}}, esc},
        {{{5, "SCORE: 1 OF 1 RIGHT (100%)"}, {8, "NO QUESTION MISSED!"}}, "q"}}},
      {"Esc after a wrong answer ends the round, the question missed",
       kThree,
       {"QUIZ"},
       {{{}, "x\r"}, {{{18, "NOT RIGHT"}}, esc}, {{{5, "SCORE: 0 OF 1 RIGHT (0%)"}, {9, "WHO BUILT THE ARK?"}}, "q"}}},
      {"accents, marks and case forgiven",
       "\"WHO?\",\"\",\"\",\"\x90SAU\",\"GEN 25\"\r\n\"AND?\",\"\",\"\",\"ST. PETER\",\"V\"\r\n",
       {"QUIZ"},
       {{{}, "esau\r"}, {{{18, "RIGHT!"}}, " "}, {{}, "st peter\r"}, {{{18, "RIGHT!"}}, " "},
        {{{5, "SCORE: 2 OF 2 RIGHT (100%)"}}, "q"}}},
      {"a shuffled round shows its seed",
       kThree,
       {"--seed", "3", "QUIZ"},
       {{{{3, "SCORE 0 OF 0   SEED 3"}}, esc}, {{{5, "SCORE: 0 OF 0 RIGHT"}, {8, "NO QUESTION ASKED"}}, "q"}}},
      {"the lines skipped are noted",
       kThree + "\"TORN\r\n",
       {"QUIZ"},
       {{{{24, "1 LINE OF THE SET SKIPPED"}}, esc}, {{{24, "1 LINE OF THE SET SKIPPED"}}, "q"}}},
      {"the chooser plays the newest set, then another",
       "",
       {},
       {{{{3, "CHOOSE A QUESTION SET"}, {5, "NEW.DAT       3 QUESTIONS"}, {6, "OLD.DAT       1 QUESTION "}}, "\r"},
        {{{5, "WHO BUILT THE ARK?"}}, esc},
        {{{3, "END OF THE ROUND   NEW.DAT"}}, "s"},
        {{{3, "CHOOSE A QUESTION SET"}}, "old\r"},
        {{{5, "ONLY ONE"}}, esc},
        {{}, "q"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one directory, so the set of the case before must go first.
    std::filesystem::remove("QUIZ.DAT");
    if (!c.set.empty()) write("QUIZ.DAT", c.set);
    // With no set named, the chooser lists what the directory holds. The times make NEW.DAT the
    // newer one, so it stands in row 5 and a bare Enter picks it; OLD.DAT is reached later by
    // typing "old".
    if (c.args.empty()) {
      std::filesystem::remove("QUIZ.DAT");
      write("OLD.DAT", "\"ONLY ONE\",\"\",\"\",\"A\",\"V\"\r\n", 1000000000);
      write("NEW.DAT", kThree, 1200000000);
    }
    // Each case needs a blank screen and a console without the output and the idle handler of the
    // case before. This comes ahead of play(), which sets its own handler on console_.
    state_ = ScreenState{};
    console_ = FakeConsole{};
    EXPECT_EQ(play(c.args, c.steps), 0);
  }
}

// A paste longer than the answer field keeps the 74 characters that fit and rings
// once for each of the others.
TEST_F(RoundRun, APasteKeepsWhatFitsInTheAnswerField) {
  write("QUIZ.DAT", kThree);
  // 26 letters and 54 X make 80 characters: 74 fit, ending in 48 of the X, and the other 6 ring.
  const std::string pasted = "abcdefghijklmnopqrstuvwxyz" + std::string(54, 'X');
  // The paste has no Enter in it, so nivor waits once more with the field filled, and the second
  // step can read row 15 before sending the answer.
  EXPECT_EQ(play({"QUIZ"}, {{{}, pasted}, {{{15, pasted.substr(0, 74)}}, "\r"}, {{{18, "NOT RIGHT"}}, "\x1b"},
                           {{}, "q"}}),
            0);
  EXPECT_EQ(bells(), 6);
}

// A break at a question ends the program with status 130 and the score so far on
// the normal screen.
TEST_F(RoundRun, ABreakEndsTheProgramWithTheScore) {
  write("QUIZ.DAT", kThree);
  // The break comes at question 2, still unanswered, so the score is 1 of 1. The last blank
  // answers one more wait that nivor makes after the break and before it ends.
  EXPECT_EQ(play({"QUIZ"}, {{{}, "noah\r"}, {{}, " "}, {{}, "\x03"}, {{}, " "}}), 130);
  // Searched for rather than compared whole, since the output also holds all that was written for
  // the screen before.
  EXPECT_NE(console_.output.find("QUIZ.DAT: 1 OF 1 RIGHT (100%)\r\n"), std::string::npos) << console_.output;
}

// --- the whole round as a transcript --------------------------------------------------

TEST_F(RoundRun, RoundsAsTranscripts) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    // Lines may end in CR LF or LF alone. In the first case "+" is judged as an ordinary answer
    // and is wrong, "jericho" at the closing prompt is no choice and brings the prompt again, and
    // "q" at a question is an answer too, so the round ends because the input does.
    std::string input;
    std::string output;
  } cases[] = {
      {"a round, the missed one again",
       {"QUIZ"},
       "noah\r\nx\n+\njericho\nA\nPHARAOH'S DAUGHTER\nq\n",
       "\r\nQUESTION 1 OF 3   SCORE 0 OF 0\r\nWHO BUILT THE ARK?\r\nMULTIPLE CHOICE: NOAH, MOSES OR ADAM\r\n"
       "YOUR ANSWER? noah\r\nRIGHT!   VERSE GEN 6:14\r\n"
       "\r\nQUESTION 2 OF 3   SCORE 1 OF 1\r\nWHO DREW MOSES OUT OF THE WATER?\r\n"
       "YOUR ANSWER? x\r\nNOT RIGHT. THE ANSWER IS PHARAOH'S DAUGHTER   VERSE EX 2:5\r\n"
       "\r\nQUESTION 3 OF 3   SCORE 1 OF 2\r\nWHICH CITY'S WALLS FELL DOWN?\r\n"
       "YOUR ANSWER? +\r\nNOT RIGHT. THE ANSWER IS JERICHO   VERSE JOSH 6:20\r\n"
       "\r\nEND OF THE ROUND: QUIZ.DAT: 1 OF 3 RIGHT (33%)\r\n"
       "MISSED: WHO DREW MOSES OUT OF THE WATER?\r\n        ANSWER: PHARAOH'S DAUGHTER   VERSE: EX 2:5\r\n"
       "MISSED: WHICH CITY'S WALLS FELL DOWN?\r\n        ANSWER: JERICHO   VERSE: JOSH 6:20\r\n"
       "A: ASK THE MISSED ONES AGAIN   S: ANOTHER SET   Q: QUIT? jericho\r\n"
       "A: ASK THE MISSED ONES AGAIN   S: ANOTHER SET   Q: QUIT? A\r\n"
       "\r\nQUESTION 1 OF 2   SCORE 0 OF 0\r\nWHO DREW MOSES OUT OF THE WATER?\r\n"
       "YOUR ANSWER? PHARAOH'S DAUGHTER\r\nRIGHT!   VERSE EX 2:5\r\n"
       "\r\nQUESTION 2 OF 2   SCORE 1 OF 1\r\nWHICH CITY'S WALLS FELL DOWN?\r\n"
       "YOUR ANSWER? q\r\nNOT RIGHT. THE ANSWER IS JERICHO   VERSE JOSH 6:20\r\n"
       "\r\nEND OF THE ROUND: QUIZ.DAT: 1 OF 2 RIGHT (50%)\r\n"
       "MISSED: WHICH CITY'S WALLS FELL DOWN?\r\n        ANSWER: JERICHO   VERSE: JOSH 6:20\r\n"
       "A: ASK THE MISSED ONES AGAIN   S: ANOTHER SET   Q: QUIT? \r\n"},
      {"the input ends in the middle",
       {"QUIZ"},
       "noah\n",
       "\r\nQUESTION 1 OF 3   SCORE 0 OF 0\r\nWHO BUILT THE ARK?\r\nMULTIPLE CHOICE: NOAH, MOSES OR ADAM\r\n"
       "YOUR ANSWER? noah\r\nRIGHT!   VERSE GEN 6:14\r\n"
       "\r\nQUESTION 2 OF 3   SCORE 1 OF 1\r\nWHO DREW MOSES OUT OF THE WATER?\r\nYOUR ANSWER? "
       "\r\nEND OF THE ROUND: QUIZ.DAT: 1 OF 1 RIGHT (100%)\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write("QUIZ.DAT", kThree);
    state_ = ScreenState{};
    // Neither side is a console, which is what turns the run into a transcript instead of a
    // screen.
    console_ = FakeConsole(/*input_console=*/false, /*output_console=*/false);
    console_.feed_input(c.input);
    // The input is all fed beforehand, so there are no steps; a wait for a key would be reported
    // as a failure by play().
    EXPECT_EQ(play(c.args, {}), 0);
    // Compared whole, so one stray screen control byte or a missing CR fails the case.
    EXPECT_EQ(console_.output, c.output);
  }
}

}  // namespace
}  // namespace torgen::quiz
