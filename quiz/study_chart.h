// The end of a study session's chart, in the screen's own characters: a row for the
// new questions and one a box, each with its count and a bar of code page 437 lower
// half blocks (so that bars on rows one above another keep apart), and the line of
// when the next fall due. Shared by the screen and the plain transcript.
#pragma once

#include <string>
#include <vector>

#include "quiz/progress.h"

namespace torgen::quiz {

inline constexpr std::size_t kChartBar = 50;  // the longest bar, in cells

// The chart's rows in code page 437, the longest bar `bar_cells` long.
std::vector<std::string> chart_rows(const Progress& p, std::size_t bar_cells = kChartBar);
// "NEXT DUE: 2027-01-05 (3 QUESTIONS)", with what is still due today before it.
std::string next_due_line(const Progress& p);

}  // namespace torgen::quiz
