// The study schedule: five Leitner boxes, the day a question is due again, and the
// order of one day's session. Pure: days come in as numbers, no clock is read here.
//
// A day is a calendar day of the user's local time, numbered from 1970-01-01 (day 0)
// by the date alone, so a day is a day whatever its length (the days on which the
// clocks change have 23 or 25 hours).
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torgen::quiz {

using Day = std::int32_t;

// The local calendar day of a moment (localtime_r, so TZ counts).
Day local_day(std::time_t moment);
// The day of a date (proleptic Gregorian), and back.
Day day_of_date(int year, int month, int day);
// "YYYY-MM-DD".
std::string day_text(Day day);
// A day written as "YYYY-MM-DD"; nothing when it is not a date.
std::optional<Day> parse_day(std::string_view text);

constexpr int kBoxes = 5;
// The days after its last answer on which a question in box n (from 1) is due.
constexpr std::array<int, kBoxes> kBoxDays = {1, 2, 4, 8, 16};
// The most new questions a day unless --new says otherwise.
constexpr int kNewPerDay = 20;

// What is known of a question that has been answered.
struct Card {
  int box = 1;       // 1 to kBoxes
  Day last = 0;      // the day of its last answer that counted
  Day first = 0;     // the day it was first answered (it was new that day)
};

// The day a card is due again.
Day due_day(const Card& card);
// The card after an answer on `day`: right one box up (the last stays), wrong back to
// box 1. A card not yet seen is `std::nullopt`; it becomes box 1 first.
Card after_answer(const std::optional<Card>& card, bool right, Day day);

// The questions of one day's session, as indices into the set: those due (the most
// overdue first, then the lower box, then in the set's order), then new ones in the
// set's order, as many as `new_limit` less those already new today.
std::vector<std::size_t> day_plan(const std::vector<std::optional<Card>>& cards, Day today, int new_limit);

// How many cards were new on `today`.
int new_on(const std::vector<std::optional<Card>>& cards, Day today);

}  // namespace torgen::quiz
