// The Leitner schedule and the calendar days it counts in.
#include "quiz/study_schedule.h"

#include <algorithm>
#include <cstdio>

namespace torgen::quiz {

// Days from 1970-01-01 of a proleptic Gregorian date (the civil-from-days inverse of
// H. Hinnant's "chrono-compatible low-level date algorithms").
Day day_of_date(int year, int month, int day) {
  // The year is counted from March, so that a leap day falls at its end and shifts no later month;
  // January and February belong to the year before.
  const int y = year - (month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the count from 0000-03-01 to 1970-01-01. For 1970-01-01 itself, y is 1969, era 4,
  // yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468 gives day 0.
  return era * 146097 + doe - 719468;
}

namespace {

struct Date {
  int year;
  int month;
  int day;
};

Date date_of_day(Day z0) {
  const int z = z0 + 719468;
  const int era = (z >= 0 ? z : z - 146096) / 146097;
  const int doe = z - era * 146097;
  // Takes the leap days out before dividing by 365. The last term matters only on the final day of
  // an era: doe 146096 gives 145999 / 365 = 399, where without it the year would come out as 400.
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  const int d = doy - (153 * mp + 2) / 5 + 1;
  const int m = mp < 10 ? mp + 3 : mp - 9;
  return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

int days_in_month(int year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

}  // namespace

Day local_day(std::time_t moment) {
  std::tm local{};
  // Without a local time the day falls back to whole days of UTC.
  if (localtime_r(&moment, &local) == nullptr) return static_cast<Day>(moment / 86400);
  return day_of_date(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::string day_text(Day day) {
  const Date d = date_of_day(day);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

std::optional<Day> parse_day(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto number = [&](std::size_t from, std::size_t size) {
    int v = 0;
    for (std::size_t i = from; i < from + size; ++i) {
      if (text[i] < '0' || text[i] > '9') return -1;
      v = v * 10 + (text[i] - '0');
    }
    return v;
  };
  const int year = number(0, 4);
  const int month = number(5, 2);
  const int day = number(8, 2);
  // The month's range is tested before days_in_month, which uses it as an array index. A part with
  // a non-digit came back as -1 and fails here too.
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return std::nullopt;
  return day_of_date(year, month, day);
}

// Boxes count from 1 and the array from 0: a card in box 3 last answered on day 100 is due on day
// 104.
Day due_day(const Card& card) { return card.last + kBoxDays[static_cast<std::size_t>(card.box - 1)]; }

Card after_answer(const std::optional<Card>& card, bool right, Day day) {
  // An unseen card starts in box 1 before the answer is applied, so a right first answer puts it
  // in box 2, due in two days.
  Card next = card.value_or(Card{1, day, day});
  if (!card) next.first = day;
  next.box = right ? std::min(next.box + 1, kBoxes) : 1;
  next.last = day;
  return next;
}

int new_on(const std::vector<std::optional<Card>>& cards, Day today) {
  return static_cast<int>(std::count_if(cards.begin(), cards.end(),
                                        [&](const std::optional<Card>& c) { return c && c->first == today; }));
}

std::vector<std::size_t> day_plan(const std::vector<std::optional<Card>>& cards, Day today, int new_limit) {
  std::vector<std::size_t> due;
  std::vector<std::size_t> fresh;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    if (!cards[i]) {
      fresh.push_back(i);
    } else if (due_day(*cards[i]) <= today) {
      due.push_back(i);
    }
  }
  std::stable_sort(due.begin(), due.end(), [&](std::size_t a, std::size_t b) {
    const Day da = due_day(*cards[a]);
    const Day db = due_day(*cards[b]);
    return da != db ? da < db : cards[a]->box < cards[b]->box;
  });
  // Held at 0 because a limit of 5 after 8 new cards today would give -3, which the cast below
  // would turn into a huge size that lets every new question in.
  const int room = std::max(0, new_limit - new_on(cards, today));
  if (fresh.size() > static_cast<std::size_t>(room)) fresh.resize(static_cast<std::size_t>(room));
  due.insert(due.end(), fresh.begin(), fresh.end());
  return due;
}

}  // namespace torgen::quiz
