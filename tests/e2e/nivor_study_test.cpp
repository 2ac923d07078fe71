// nivor --study scripted through redirected streams on days fixed from outside by
// faketime: a month of study that follows the schedule day by day (a table of the
// questions asked and of each question's box and due day after the day), in a time
// zone whose days are not UTC's and across local midnight; questions known by their
// texts; the end of input keeping the answers; a damaged state kept aside.
#include "e2e/e2e_support.h"
#include "e2e/nivor_support.h"
#include "quiz/study_state.h"

#include <dirent.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace torgen::e2e {
namespace {

using quiz::parse_day;

std::string real(const std::string& path) {
  char* r = ::realpath(path.c_str(), nullptr);
  std::string out = r;
  std::free(r);
  return out;
}

// nivor at the moment `epoch` (seconds, UTC) through faketime, in `zone`, its state
// under the test's directory.
RedirectedRun nivor_at(const TempDir& dir, long long epoch, const std::string& zone, std::vector<std::string> args,
                       std::string_view input = "") {
  ChildSetup setup;
  setup.program = "/usr/bin/faketime";
  args.insert(args.begin(), {"@" + std::to_string(epoch), NIVOR_BINARY});
  // The sanitizers' run-time need not come first once faketime is preloaded; the
  // monotonic clock stays real, so that waits take their time.
  return run_redirected(dir, input, InputKind::kFile, std::move(args),
                        {"TZ=" + zone, "XDG_STATE_HOME=" + dir.file("state"), "FAKETIME_DONT_FAKE_MONOTONIC=1",
                         "ASAN_OPTIONS=verify_asan_link_order=0"},
                        setup);
}

// The questions of three_questions(), by letter: their first line and right answer.
struct Known {
  char letter;
  const char* line1;
  const char* answer;
  std::array<std::string_view, 5> texts;
};
const std::array<Known, 3> kQuestions = {{
    {'A', "WHO BUILT THE ARK?", "noah", {"WHO BUILT THE ARK?", "", "NOAH, MOSES OR ADAM", "NOAH", "GEN 6:14"}},
    {'B', "WHO DREW MOSES OUT OF THE WATER?", "pharaoh's daughter",
     {"WHO DREW MOSES OUT OF THE WATER?", "", "", "PHARAOH'S DAUGHTER", "EX 2:5"}},
    {'C', "WHICH CITY'S WALLS FELL DOWN?", "jericho", {"WHICH CITY'S WALLS FELL DOWN?", "", "", "JERICHO", "JOSH 6:20"}},
}};

// The letters of the questions a transcript asked, in turn.
std::string asked_in(const std::string& transcript) {
  std::string asked;
  std::size_t at = 0;
  while ((at = transcript.find("\r\nQUESTION ", at)) != std::string::npos) {
    at = transcript.find("\r\n", at + 2) + 2;
    for (const Known& k : kQuestions) {
      if (transcript.compare(at, std::strlen(k.line1), k.line1) == 0) asked += k.letter;
    }
  }
  return asked;
}

// Each question's box and due day in the state, as "2 01-03" ("-" when never
// answered); the due day worked out here: 1, 2, 4, 8 or 16 days after the last answer.
std::string cards_in(const std::string& state_path) {
  std::string why;
  const std::optional<quiz::Cards> cards = quiz::parse_state(read_file(state_path), why);
  if (!cards) return "unreadable: " + why;
  static constexpr int kDays[] = {0, 1, 2, 4, 8, 16};
  std::string out;
  for (const Known& k : kQuestions) {
    if (!out.empty()) out += " | ";
    const auto found = cards->find(quiz::question_key(k.texts));
    if (found == cards->end()) {
      out += "-";
      continue;
    }
    out += std::to_string(found->second.box) + " " +
           quiz::day_text(found->second.last + kDays[found->second.box]).substr(5);
  }
  return out;
}

class NivorStudy : public testing::Test {
 protected:
  void SetUp() override {
    write_file(dir_.file("QUIZ.DAT"), three_questions());
    state_path_ = dir_.file("state") + "/nivor/" + quiz::state_file_name(real(dir_.file("QUIZ.DAT")));
  }
  // The input that answers `asked` (letters, a lower-case one answered wrong), then Q.
  static std::string answers(const std::string& asked) {
    std::string input;
    for (const char c : asked) {
      const Known& k = kQuestions[static_cast<std::size_t>((c | 0x20) - 'a')];
      input += std::isupper(static_cast<unsigned char>(c)) ? std::string(k.answer) + "\n" : "x\n";
    }
    return input + "q\n";
  }
  TempDir dir_;
  std::string state_path_;
};

// New York in January is UTC-5: local midnight of a day is 05:00 UTC.
long long new_york(const char* day, int hour, int minute, int second = 0) {
  return static_cast<long long>(*parse_day(day)) * 86400 + 5 * 3600 + hour * 3600 + minute * 60 + second;
}

TEST_F(NivorStudy, AMonthOfStudyFollowsTheScheduleDayByDay) {
  // Each day the questions asked (a lower-case letter answered wrong; a missed one
  // comes back at the end, and that answer moves nothing), then the box and due day
  // of A, B and C. New ones: 2 a day. The runs fall just after local midnight or
  // just before the next: in UTC those are other days. 01-23 and 01-24 are skipped.
  const struct {
    const char* day;
    bool late;  // 23:59:30, else 00:00:30
    const char* asked;
    const char* cards;
  } days[] = {
      {"2027-01-01", true, "AbB", "2 01-03 | 1 01-02 | -"},  // C waits: two new a day
      {"2027-01-02", false, "BC", "2 01-03 | 2 01-04 | 2 01-04"},
      {"2027-01-03", true, "A", "3 01-07 | 2 01-04 | 2 01-04"},
      {"2027-01-04", false, "Bcc", "3 01-07 | 3 01-08 | 1 01-05"},  // wrong twice: box 1 still
      {"2027-01-05", true, "C", "3 01-07 | 3 01-08 | 2 01-07"},
      {"2027-01-06", false, "", "3 01-07 | 3 01-08 | 2 01-07"},
      {"2027-01-07", true, "CA", "4 01-15 | 3 01-08 | 3 01-11"},  // due the same day: the lower box first
      {"2027-01-08", false, "bB", "4 01-15 | 1 01-09 | 3 01-11"},
      {"2027-01-09", true, "B", "4 01-15 | 2 01-11 | 3 01-11"},
      {"2027-01-10", false, "", "4 01-15 | 2 01-11 | 3 01-11"},
      {"2027-01-11", true, "BC", "4 01-15 | 3 01-15 | 4 01-19"},
      {"2027-01-12", false, "", "4 01-15 | 3 01-15 | 4 01-19"},
      {"2027-01-13", true, "", "4 01-15 | 3 01-15 | 4 01-19"},
      {"2027-01-14", false, "", "4 01-15 | 3 01-15 | 4 01-19"},
      {"2027-01-15", true, "BA", "5 01-31 | 4 01-23 | 4 01-19"},
      {"2027-01-16", false, "", "5 01-31 | 4 01-23 | 4 01-19"},
      {"2027-01-17", true, "", "5 01-31 | 4 01-23 | 4 01-19"},
      {"2027-01-18", false, "", "5 01-31 | 4 01-23 | 4 01-19"},
      {"2027-01-19", true, "C", "5 01-31 | 4 01-23 | 5 02-04"},
      {"2027-01-20", false, "", "5 01-31 | 4 01-23 | 5 02-04"},
      {"2027-01-21", true, "", "5 01-31 | 4 01-23 | 5 02-04"},
      {"2027-01-22", false, "", "5 01-31 | 4 01-23 | 5 02-04"},
      {"2027-01-25", true, "B", "5 01-31 | 5 02-10 | 5 02-04"},  // two days late: counted from today
      {"2027-01-26", false, "", "5 01-31 | 5 02-10 | 5 02-04"},
      {"2027-01-27", true, "", "5 01-31 | 5 02-10 | 5 02-04"},
      {"2027-01-28", false, "", "5 01-31 | 5 02-10 | 5 02-04"},
      {"2027-01-29", true, "", "5 01-31 | 5 02-10 | 5 02-04"},
      {"2027-01-30", false, "", "5 01-31 | 5 02-10 | 5 02-04"},
      {"2027-01-31", true, "A", "5 02-16 | 5 02-10 | 5 02-04"},  // box 5 stays 5
  };
  for (const auto& d : days) {
    const long long when = d.late ? new_york(d.day, 23, 59, 30) : new_york(d.day, 0, 0, 30);
    const RedirectedRun run =
        nivor_at(dir_, when, "America/New_York", {"--study", "--new", "2", "QUIZ"}, answers(d.asked));
    ASSERT_EQ(run.status, 0) << d.day << "\n" << run.out << run.err;
    EXPECT_EQ(run.err, "") << d.day;
    std::string asked_upper = d.asked;
    for (char& c : asked_upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(asked_in(run.out), asked_upper) << d.day << "\n" << run.out;
    EXPECT_EQ(cards_in(state_path_), d.cards) << d.day << "\n" << run.out;
    if (asked_upper.empty()) {
      EXPECT_NE(run.out.find("NO QUESTION WAS DUE TODAY"), std::string::npos) << run.out;
    }
  }
}

TEST_F(NivorStudy, TheEndShowsScoreMissedChartAndNextDueAsText) {
  const RedirectedRun run =
      nivor_at(dir_, new_york("2027-01-03", 12, 0), "America/New_York", {"--study", "QUIZ"}, "noah\nmoses\njericho\nx\n");
  EXPECT_EQ(run.status, 0);
  const std::size_t end = run.out.find("\r\nEND OF THE STUDY");
  ASSERT_NE(end, std::string::npos) << run.out;
  std::string full;
  for (int i = 0; i < 50; ++i) full += "\u2584";  // the lower half block
  std::string half;
  for (int i = 0; i < 25; ++i) half += "\u2584";
  EXPECT_EQ(run.out.substr(end),
            "\r\nEND OF THE STUDY: QUIZ.DAT: 2 OF 3 RIGHT (67%)\r\n"
            "MISSED: WHO DREW MOSES OUT OF THE WATER?\r\n"
            "        ANSWER: PHARAOH'S DAUGHTER   VERSE: EX 2:5\r\n"
            "QUESTIONS BY BOX\r\n"
            "  NEW                0\r\n"
            "  BOX 1 (1 DAY)      1 " + half + "\r\n"
            "  BOX 2 (2 DAYS)     2 " + full + "\r\n"
            "  BOX 3 (4 DAYS)     0\r\n"
            "  BOX 4 (8 DAYS)     0\r\n"
            "  BOX 5 (16 DAYS)    0\r\n"
            "NEXT DUE: 2027-01-04 (1 QUESTION)\r\n"
            "S: ANOTHER SET   Q: QUIT? \r\n");
}

TEST_F(NivorStudy, AMendedQuestionStartsAgainAndAReorderedSetKeepsItsProgress) {
  nivor_at(dir_, new_york("2027-01-03", 12, 0), "UTC", {"--study", "QUIZ"}, "noah\npharaoh's daughter\njericho\nq\n");
  EXPECT_EQ(cards_in(state_path_), "2 01-05 | 2 01-05 | 2 01-05");
  // Reordered, and B's verse mended: B is new, A and C keep their boxes.
  write_file(dir_.file("QUIZ.DAT"),
             "\"WHICH CITY'S WALLS FELL DOWN?\",\"\",\"\",\"JERICHO\",\"JOSH 6:20\"\r\n"
             "\"WHO DREW MOSES OUT OF THE WATER?\",\"\",\"\",\"PHARAOH'S DAUGHTER\",\"EX 2:6\"\r\n"
             "\"WHO BUILT THE ARK?\",\"\",\"NOAH, MOSES OR ADAM\",\"NOAH\",\"GEN 6:14\"\r\n"
             "\"WHO BUILT THE ARK?\",\"\",\"NOAH, MOSES OR ADAM\",\"NOAH\",\"GEN 6:14\"\r\n");  // twice: one question
  const RedirectedRun run = nivor_at(dir_, new_york("2027-01-04", 12, 0), "UTC", {"--progress", "QUIZ"});
  EXPECT_TRUE(run.out.starts_with("QUIZ.DAT: 3 questions, 2 studied, 1 new\n")) << run.out;
  const RedirectedRun study = nivor_at(dir_, new_york("2027-01-05", 12, 0), "UTC", {"--study", "QUIZ"}, "jericho\nnoah\nx\nx\nq\n");
  EXPECT_EQ(asked_in(study.out), "CABB") << study.out;  // due C, A (in the set's order), then the new B, missed
}

TEST_F(NivorStudy, TheEndOfInputEndsTheSessionAndKeepsItsAnswers) {
  const RedirectedRun run = nivor_at(dir_, new_york("2027-01-03", 12, 0), "UTC", {"--study", "QUIZ"}, "noah\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(cards_in(state_path_), "2 01-05 | - | -");
  EXPECT_NE(run.out.find("END OF THE STUDY: QUIZ.DAT: 1 OF 1 RIGHT (100%)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  NEW                2"), std::string::npos) << run.out;
  // The next session the same day asks the rest.
  const RedirectedRun next = nivor_at(dir_, new_york("2027-01-03", 13, 0), "UTC", {"--study", "QUIZ"}, "x\nx\nx\nx\n");
  EXPECT_EQ(asked_in(next.out), "BCBC") << next.out;
}

TEST_F(NivorStudy, TwentyNewADayAcrossTheDaysSessionsAndNewNChangesIt) {
  std::string set;
  for (int i = 0; i < 30; ++i) set += "\"Q" + std::to_string(i) + "\",\"\",\"\",\"A\",\"V\"\r\n";
  write_file(dir_.file("MANY.DAT"), set);
  const auto asked = [](const std::string& out) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = out.find("\r\nRIGHT!", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  std::string input;
  for (int i = 0; i < 40; ++i) input += "a\n";
  EXPECT_EQ(asked(nivor_at(dir_, new_york("2027-01-03", 9, 0), "UTC", {"--study", "MANY"}, "a\na\na\n").out), 3u);
  EXPECT_EQ(asked(nivor_at(dir_, new_york("2027-01-03", 10, 0), "UTC", {"--study", "MANY"}, input).out), 17u);
  EXPECT_EQ(asked(nivor_at(dir_, new_york("2027-01-03", 11, 0), "UTC", {"--study", "MANY"}, input).out), 0u);
  EXPECT_EQ(asked(nivor_at(dir_, new_york("2027-01-03", 11, 0), "UTC", {"--study", "--new", "25", "MANY"}, input).out), 5u);
  EXPECT_EQ(asked(nivor_at(dir_, new_york("2027-01-04", 11, 0), "UTC", {"--study", "MANY"}, input).out), 5u);
}

TEST_F(NivorStudy, ADamagedStateIsKeptAsideInOneLineAndTheStudyStartsAnew) {
  nivor_at(dir_, new_york("2027-01-03", 12, 0), "UTC", {"--study", "QUIZ"}, "noah\nq\n");
  write_file(state_path_, "nivor study state 1\nset /x\nnot a card\n");
  const RedirectedRun run = nivor_at(dir_, new_york("2027-01-04", 12, 0), "UTC", {"--study", "QUIZ"}, "noah\n");
  EXPECT_EQ(run.status, 0);
  const std::string expected_start = "nivor: " + state_path_ + ": damaged at line 3; kept as " + state_path_ + ".damaged-";
  EXPECT_TRUE(run.err.starts_with(expected_start)) << run.err;
  EXPECT_TRUE(run.err.ends_with(", the study starts anew\n")) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
  const std::string aside = run.err.substr(run.err.find("kept as ") + 8, run.err.find(", the study") - run.err.find("kept as ") - 8);
  EXPECT_EQ(read_file(aside), "nivor study state 1\nset /x\nnot a card\n");
  EXPECT_EQ(cards_in(state_path_), "2 01-06 | - | -");
}

TEST_F(NivorStudy, AStateThatCannotBeMadeIsOneLineAndStatusOne) {
  write_file(dir_.file("state"), "a file where the state's directory would go");
  const RedirectedRun run = nivor_at(dir_, new_york("2027-01-03", 12, 0), "UTC", {"--study", "QUIZ"}, "noah\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "nivor: cannot create " + dir_.file("state") + "/nivor: Not a directory\n");
  EXPECT_EQ(run.out.find("QUESTION"), std::string::npos) << run.out;
}

TEST_F(NivorStudy, StudyOptionsOnTheCommandLine) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--study"}, "nivor: option '--study' requires a set (on the chooser, F2 studies the marked set)\n"},
      {{"--study", "--shuffle", "QUIZ"}, "nivor: option '--study' cannot go with --shuffle or --seed\n"},
      {{"--new", "3", "QUIZ"}, "nivor: option '--new' goes only with --study or --progress\n"},
      {{"--study", "--new", "-1", "QUIZ"}, "nivor: invalid count of new questions '-1'\n"},
      {{"--study", "--new"}, "nivor: option '--new' requires an argument\n"},
      {{"--progress", "--check"}, "nivor: option '--check' cannot go with another of --check, --list, --csv, --json, --import, --progress\n"},
      {{"--list", "--progress", "QUIZ"}, "nivor: option '--progress' cannot go with another of --check, --list, --csv, --json, --import, --progress\n"},
  };
  for (const auto& c : cases) {
    const RedirectedRun run = nivor_at(dir_, new_york("2027-01-03", 12, 0), "UTC", c.args);
    EXPECT_EQ(run.status, 2) << c.args.front();
    EXPECT_EQ(run.err, std::string(c.error) + "Try 'nivor --help' for more information.\n");
  }
}

}  // namespace
}  // namespace torgen::e2e
