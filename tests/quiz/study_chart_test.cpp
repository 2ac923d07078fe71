// The study chart's rows: counts, and bars of lower half blocks scaled to the largest
// count, rounded up, drawn here as text with # for a block.
#include <gtest/gtest.h>

#include "quiz/study_chart.h"

namespace torgen::quiz {
namespace {

std::string picture(const std::string& cp437) {
  std::string out;
  for (const char c : cp437) out += c == '\xDC' ? '#' : c;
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
                      "BOX 1 (1 DAY)      5 #",    // 5 of 80 is 0.625 of 10 cells: rounded up
                      "BOX 2 (2 DAYS)    21 ###",  // 2.625: 3
                      "BOX 3 (4 DAYS)     0",
                      "BOX 4 (8 DAYS)     1 #",    // 0.125: 1
                      "BOX 5 (16 DAYS)   13 ##",   // 1.625: 2
                  }));
  EXPECT_EQ(next_due_line(p), "NEXT DUE: 2027-01-05 (3 QUESTIONS)");
  p.due_today = 1;
  p.next_due.reset();
  EXPECT_EQ(next_due_line(p), "STILL DUE TODAY: 1 QUESTION   NEXT DUE: NONE");
  EXPECT_EQ(picture(chart_rows(Progress{})[0]), "NEW                0");
  EXPECT_EQ(chart_rows(p)[0].size(), 21u + kChartBar) << "the longest bar is 50 cells";
}

}  // namespace
}  // namespace torgen::quiz
