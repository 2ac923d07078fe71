// The study schedule: boxes and due days after each answer, the day's order and its
// new questions, local calendar days across time zones and clock changes, and a
// session's turns.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "quiz/study_schedule.h"
#include "quiz/study_session.h"

namespace torgen::quiz {
namespace {

Day d(const char* text) { return *parse_day(text); }

TEST(StudySchedule, BoxAndDueDayAfterEachAnswer) {
  // One question answered on the days given: box and due day after each answer.
  const struct {
    const char* day;
    bool right;
    int box;
    const char* due;
  } steps[] = {
      {"2027-01-03", true, 2, "2027-01-05"},   // new, right: box 2, two days
      {"2027-01-05", true, 3, "2027-01-09"},
      {"2027-01-09", true, 4, "2027-01-17"},
      {"2027-01-17", true, 5, "2027-02-02"},
      {"2027-02-02", true, 5, "2027-02-18"},   // box 5 stays 5
      {"2027-02-20", false, 1, "2027-02-21"},  // wrong, even late: box 1, tomorrow
      {"2027-02-21", false, 1, "2027-02-22"},
      {"2027-02-22", true, 2, "2027-02-24"},
      {"2027-02-27", true, 3, "2027-03-03"},   // answered late: counted from that day
      {"2028-02-27", true, 4, "2028-03-06"},   // a leap year's February
  };
  std::optional<Card> card;
  for (const auto& s : steps) {
    card = after_answer(card, s.right, d(s.day));
    EXPECT_EQ(card->box, s.box) << s.day;
    EXPECT_EQ(day_text(due_day(*card)), s.due) << s.day;
    EXPECT_EQ(card->first, d("2027-01-03"));
  }
  const Card fresh_wrong = after_answer(std::nullopt, false, d("2027-01-03"));
  EXPECT_EQ(fresh_wrong.box, 1);
  EXPECT_EQ(day_text(due_day(fresh_wrong)), "2027-01-04");
}

TEST(StudySchedule, DatesReadAndWritten) {
  EXPECT_EQ(d("1970-01-01"), 0);
  EXPECT_EQ(d("2000-03-01") - d("2000-02-28"), 2);
  EXPECT_EQ(d("1900-03-01") - d("1900-02-28"), 1);
  EXPECT_EQ(day_text(d("2027-12-31") + 1), "2028-01-01");
  EXPECT_EQ(day_text(-1), "1969-12-31");
  for (const char* bad : {"2027-02-29", "2027-13-01", "2027-00-10", "2027-1-01", "2027-01-0x", "", "2027/01/01"}) {
    EXPECT_FALSE(parse_day(bad)) << bad;
  }
}

TEST(StudySchedule, DueFirstMostOverdueThenNewUpToTheDaysLimit) {
  const Day today = d("2027-01-10");
  std::vector<std::optional<Card>> cards(8);
  cards[1] = Card{3, d("2027-01-05"), d("2027-01-01")};  // due 01-09
  cards[2] = Card{1, d("2027-01-09"), d("2027-01-01")};  // due 01-10
  cards[4] = Card{2, d("2027-01-07"), d("2027-01-01")};  // due 01-09, a lower box
  cards[5] = Card{4, d("2027-01-09"), d("2027-01-09")};  // due 01-17: not today
  cards[6] = Card{2, d("2027-01-10"), d("2027-01-10")};  // new today, answered
  EXPECT_EQ(day_plan(cards, today, 20), (std::vector<std::size_t>{4, 1, 2, 0, 3, 7}));
  // One new already today: two more with a limit of 3, none with 1 or 0.
  EXPECT_EQ(new_on(cards, today), 1);
  EXPECT_EQ(day_plan(cards, today, 3), (std::vector<std::size_t>{4, 1, 2, 0, 3}));
  EXPECT_EQ(day_plan(cards, today, 1), (std::vector<std::size_t>{4, 1, 2}));
  EXPECT_EQ(day_plan(cards, today, 0), (std::vector<std::size_t>{4, 1, 2}));
  // The next day the limit is whole again.
  EXPECT_EQ(day_plan(cards, today + 1, 2), (std::vector<std::size_t>{4, 1, 2, 0, 3}));
}

// Runs with TZ set to `zone`, then gives the old one back.
class InZone {
 public:
  explicit InZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~InZone() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

TEST(StudySchedule, ADayIsTheLocalCalendarDay) {
  const struct {
    const char* zone;
    std::time_t utc;
    const char* local;
  } cases[] = {
      {"UTC", 1798934400, "2027-01-03"},                        // 2027-01-03 00:00 UTC
      {"UTC", 1798934399, "2027-01-02"},
      {"Pacific/Auckland", 1798934400 - 13 * 3600, "2027-01-03"},  // 00:00 NZDT (UTC+13) is 11:00 UTC the day before
      {"Pacific/Auckland", 1798934400 - 13 * 3600 - 1, "2027-01-02"},
      {"America/Los_Angeles", 1798934400 + 7 * 3600, "2027-01-02"},  // 07:00 UTC is 23:00 PST
      {"America/Los_Angeles", 1798934400 + 8 * 3600, "2027-01-03"},
      // 2027-03-14, clocks go forward in New York: midnight to midnight is 23 hours.
      {"America/New_York", 1805000400, "2027-03-14"},           // 00:00 EST
      {"America/New_York", 1805000400 + 23 * 3600 - 1, "2027-03-14"},
      {"America/New_York", 1805000400 + 23 * 3600, "2027-03-15"},
      // 2027-11-07, clocks go back: 25 hours.
      {"America/New_York", 1825560000, "2027-11-07"},           // 00:00 EDT
      {"America/New_York", 1825560000 + 25 * 3600 - 1, "2027-11-07"},
      {"America/New_York", 1825560000 + 25 * 3600, "2027-11-08"},
  };
  for (const auto& c : cases) {
    InZone zone(c.zone);
    EXPECT_EQ(day_text(local_day(c.utc)), c.local) << c.zone << " " << c.utc;
  }
}

TEST(StudySession, AMissedQuestionComesBackOnceAndItsSecondAnswerMovesNothing) {
  const Day today = d("2027-01-03");
  std::vector<std::optional<Card>> cards(3);
  cards[0] = Card{3, d("2026-12-30"), d("2026-12-01")};
  StudySession session(cards, {0, 1, 2}, today);
  // Answers in turn: the question asked, whether asked again, the answer.
  const struct {
    std::size_t asked;
    bool again;
    bool right;
  } turns[] = {{0, false, false}, {1, false, true}, {2, false, false}, {0, true, true}, {2, true, false}};
  for (const auto& t : turns) {
    ASSERT_EQ(session.current(), t.asked);
    EXPECT_EQ(session.asking_again(), t.again);
    EXPECT_EQ(session.answer(t.right), !t.again);
  }
  EXPECT_FALSE(session.current());
  EXPECT_EQ(cards[0]->box, 1);  // wrong first, right again: stays in box 1
  EXPECT_EQ(cards[0]->last, today);
  EXPECT_EQ(cards[1]->box, 2);
  EXPECT_EQ(cards[2]->box, 1);
  EXPECT_EQ(session.asked(), 3u);
  EXPECT_EQ(session.right(), 1u);
  EXPECT_EQ(session.missed(), (std::vector<std::size_t>{0, 2}));
}

TEST(StudySession, PlusCountsAMissAsRightAndItIsNotAskedAgain) {
  const Day today = d("2027-01-03");
  std::vector<std::optional<Card>> cards(2);
  cards[0] = Card{2, d("2027-01-01"), d("2027-01-01")};
  StudySession session(cards, {0, 1}, today);
  EXPECT_TRUE(session.answer(false));
  EXPECT_EQ(cards[0]->box, 1);
  EXPECT_TRUE(session.count_as_right());
  EXPECT_EQ(cards[0]->box, 3);
  EXPECT_FALSE(session.count_as_right()) << "once";
  EXPECT_TRUE(session.answer(false));
  ASSERT_EQ(session.current(), 1u);  // asked again: question 0 is not
  EXPECT_TRUE(session.asking_again());
  EXPECT_FALSE(session.answer(false));
  EXPECT_FALSE(session.count_as_right()) << "a second answer moves nothing";
  EXPECT_EQ(cards[1]->box, 1);
  EXPECT_FALSE(session.current());
  EXPECT_EQ(session.right(), 1u);
  EXPECT_EQ(session.missed(), std::vector<std::size_t>{1});
}

}  // namespace
}  // namespace torgen::quiz
