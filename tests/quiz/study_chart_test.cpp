// The study chart's rows: counts, and bars of full and half blocks scaled to the
// largest count, drawn here as text with # for a full block and | for a half.
#include <gtest/gtest.h>

#include "quiz/study_chart.h"

namespace torgen::quiz {
namespace {

std::string picture(const std::string& cp437) {
  std::string out;
  for (const char c : cp437) out += c == '\xDB' ? '#' : c == '\xDD' ? '|' : c;
  return out;
}

TEST(StudyChart, ABarForEachBoxScaledToTheLargestCount) {
  Progress p;
  p.questions = 120;
  p.fresh = 80;
  p.boxes = {5, 21, 0, 1, 13};
  p.next_due = *parse_day("2027-01-05");
  p.next_count = 3;
  std::vector<std::string> rows;
  for (const std::string& r : chart_rows(p, 10)) rows.push_back(picture(r));
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "NEW               80 ##########",
                      "BOX 1 (1 DAY)      5 #",    // 5 of 80 is 1.25 of 20 halves: rounded up to 2
                      "BOX 2 (2 DAYS)    21 ###",  // 5.25 halves: 6
                      "BOX 3 (4 DAYS)     0",
                      "BOX 4 (8 DAYS)     1 |",    // 0.25: one half
                      "BOX 5 (16 DAYS)   13 ##",   // 3.25: 4
                  }));
  EXPECT_EQ(next_due_line(p), "NEXT DUE: 2027-01-05 (3 QUESTIONS)");
  p.due_today = 1;
  p.next_due.reset();
  EXPECT_EQ(next_due_line(p), "STILL DUE TODAY: 1 QUESTION   NEXT DUE: NONE");
  EXPECT_EQ(picture(chart_rows(Progress{})[0]), "NEW                0");
  // An odd count of halves ends in a half block.
  p.fresh = 2;
  p.boxes = {3, 0, 0, 0, 0};
  EXPECT_EQ(picture(chart_rows(p, 2)[0]), "NEW                2 #|");  // 2 of 3 in 4 halves: 2.67, so 3
  EXPECT_EQ(picture(chart_rows(p, 2)[1]), "BOX 1 (1 DAY)      3 ##");
}

}  // namespace
}  // namespace torgen::quiz
