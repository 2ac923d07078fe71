// nivor --progress byte for byte, text and JSON, from a state file written here, on a
// day fixed from outside by faketime, in a time zone whose day is not UTC's.
#include "e2e/e2e_support.h"
#include "e2e/nivor_support.h"
#include "quiz/study_state.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

namespace torgen::e2e {
namespace {

using quiz::Card;
using quiz::parse_day;

// nivor run at the local time `when` in `zone` (through faketime), with its state
// under the test directory.
RedirectedRun nivor_at(const TempDir& dir, const std::string& when, const std::string& zone,
                       std::vector<std::string> args, std::string_view input = "") {
  ChildSetup setup;
  setup.program = "/usr/bin/faketime";
  args.insert(args.begin(), {when, NIVOR_BINARY});
  // The sanitizers' run-time need not come first once faketime is preloaded; the
  // monotonic clock stays real, so that waits take their time.
  return run_redirected(dir, input, InputKind::kFile, std::move(args),
                        {"TZ=" + zone, "XDG_STATE_HOME=" + dir.file("state"), "FAKETIME_DONT_FAKE_MONOTONIC=1",
                         "ASAN_OPTIONS=verify_asan_link_order=0"},
                        setup);
}

std::string real(const std::string& path) {
  char* r = ::realpath(path.c_str(), nullptr);
  std::string out = r;
  std::free(r);
  return out;
}

// The moment of a UTC date and time, as faketime takes it.
std::string utc(const char* day, int hour, int minute = 0, int second = 0) {
  const long long seconds = static_cast<long long>(*parse_day(day)) * 86400 + hour * 3600 + minute * 60 + second;
  std::string moment = "@";
  moment += std::to_string(seconds);
  return moment;
}

// The key of a question of three_questions().
quiz::QuestionKey key(int n) {
  static const std::array<std::array<std::string_view, 5>, 3> q = {{
      {"WHO BUILT THE ARK?", "", "NOAH, MOSES OR ADAM", "NOAH", "GEN 6:14"},
      {"WHO DREW MOSES OUT OF THE WATER?", "", "", "PHARAOH'S DAUGHTER", "EX 2:5"},
      {"WHICH CITY'S WALLS FELL DOWN?", "", "", "JERICHO", "JOSH 6:20"},
  }};
  return quiz::question_key(q[static_cast<std::size_t>(n)]);
}

class NivorProgress : public testing::Test {
 protected:
  void SetUp() override {
    write_file(dir_.file("QUIZ.DAT"), three_questions() + "\"TORN\r\n");
    write_file(dir_.file("OTHER.DAT"), two_questions());
    state_path_ = dir_.file("state") + "/nivor/" + quiz::state_file_name(real(dir_.file("QUIZ.DAT")));
  }
  void write_state(const quiz::Cards& cards) {
    ::mkdir(dir_.file("state").c_str(), 0700);
    ::mkdir(dir_.file("state/nivor").c_str(), 0700);
    write_file(state_path_, quiz::state_text(cards, real(dir_.file("QUIZ.DAT"))));
  }
  TempDir dir_;
  std::string state_path_;
};

TEST_F(NivorProgress, TextAndJsonOfEachSetOnTheLocalDay) {
  quiz::Cards cards;
  cards[key(0)] = Card{2, *parse_day("2027-01-02"), *parse_day("2027-01-01")};  // due 01-04
  cards[key(1)] = Card{1, *parse_day("2027-01-02"), *parse_day("2027-01-02")};  // due 01-03
  cards[0x1234] = Card{5, *parse_day("2027-01-02"), *parse_day("2027-01-01")};  // a question since mended
  write_state(cards);
  // 04:00 UTC on 01-04 is 20:00 on 01-03 in Los Angeles: its local day is 01-03.
  RedirectedRun run = nivor_at(dir_, utc("2027-01-04", 4), "America/Los_Angeles", {"--progress", "QUIZ", "OTHER"});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  std::string full;
  for (int i = 0; i < 40; ++i) full += "\u2588";
  EXPECT_EQ(run.out,
            "QUIZ.DAT: 3 questions, 2 studied, 1 new\n"
            "  box 1, every day:         1 " + full + "\n"
            "  box 2, every 2 days:      1 " + full + "\n"
            "  box 3, every 4 days:      0\n"
            "  box 4, every 8 days:      0\n"
            "  box 5, every 16 days:     0\n"
            "  today: 1 due, 1 new\n"
            "  next: 1 due on 2027-01-04\n"
            "OTHER.DAT: 2 questions, 0 studied, 2 new\n"
            "  box 1, every day:         0\n"
            "  box 2, every 2 days:      0\n"
            "  box 3, every 4 days:      0\n"
            "  box 4, every 8 days:      0\n"
            "  box 5, every 16 days:     0\n"
            "  today: 0 due, 2 new\n"
            "  next: nothing studied is due later\n");
  // Midnight in Los Angeles (08:00 UTC) begins 01-04 there: both due, and one new a day at most.
  run = nivor_at(dir_, utc("2027-01-04", 7, 59, 30), "America/Los_Angeles", {"--progress", "--new=1", "QUIZ"});
  EXPECT_TRUE(run.out.ends_with("  today: 1 due, 1 new\n  next: 1 due on 2027-01-04\n")) << run.out;
  run = nivor_at(dir_, utc("2027-01-04", 8), "America/Los_Angeles", {"--progress", "--json", "--new", "1", "QUIZ"});
  EXPECT_EQ(run.out, "[\n  {\"set\": \"QUIZ.DAT\", \"state\": \"" + state_path_ +
                         "\", \"questions\": 3, \"new\": 1, \"boxes\": [1, 1, 0, 0, 0], \"due_today\": 2, "
                         "\"new_today\": 1, \"next_due\": null, \"next_due_count\": 0}\n]\n");
  EXPECT_EQ(run.status, 0);
  // Every set here, sorted, when none is named; --json may come first.
  run = nivor_at(dir_, utc("2027-01-04", 0), "UTC", {"--json", "--progress"});
  EXPECT_TRUE(run.out.starts_with("[\n  {\"set\": \"OTHER.DAT\"")) << run.out;
  EXPECT_NE(run.out.find("},\n  {\"set\": \"QUIZ.DAT\""), std::string::npos) << run.out;
  EXPECT_FALSE(file_exists(dir_.file("QUIZ.DAT.study"))) << "nothing beside the set";
}

TEST_F(NivorProgress, ADamagedStateIsToldInOneLineAndLeftAlone) {
  write_state({});
  write_file(state_path_, "nivor study state 9\n");
  const RedirectedRun run = nivor_at(dir_, utc("2031-06-01", 12), "UTC", {"--progress", "QUIZ"});
  EXPECT_EQ(run.err, "nivor: " + state_path_ + ": made by a newer nivor (version 9); left as it is\n");
  EXPECT_TRUE(run.out.starts_with("QUIZ.DAT: 3 questions, 0 studied, 3 new\n")) << run.out;
  EXPECT_EQ(read_file(state_path_), "nivor study state 9\n");
}

TEST_F(NivorProgress, AMissingSetIsOneLineAndStatusOne) {
  const RedirectedRun run = nivor_at(dir_, utc("2031-06-01", 12), "UTC", {"--progress", "NONE", "OTHER"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("NONE"), std::string::npos) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
  EXPECT_TRUE(run.out.starts_with("OTHER.DAT: 2 questions")) << run.out;
}

}  // namespace
}  // namespace torgen::e2e
