// The bars of the study chart.
#include "quiz/study_chart.h"

#include <algorithm>

namespace torgen::quiz {

namespace {

// The lower half block: bars on rows one above another keep apart.
constexpr char kBarBlock = static_cast<char>(0xDC);

std::string row(std::string label, std::size_t count, std::size_t most, std::size_t bar_cells) {
  label.resize(16, ' ');
  std::string number = std::to_string(count);
  if (number.size() < 4) number.insert(0, 4 - number.size(), ' ');
  std::string text = label + number;
  // In cells, rounded up, so that no count but 0 has no bar.
  const std::size_t cells = (count * bar_cells + most - 1) / most;
  if (cells > 0) text += ' ';
  text.append(cells, kBarBlock);
  return text;
}

std::string questions(std::size_t n) { return std::to_string(n) + (n == 1 ? " QUESTION" : " QUESTIONS"); }

}  // namespace

std::vector<std::string> chart_rows(const Progress& p, std::size_t bar_cells) {
  const std::size_t most = std::max<std::size_t>({1, p.fresh, *std::max_element(p.boxes.begin(), p.boxes.end())});
  std::vector<std::string> rows{row("NEW", p.fresh, most, bar_cells)};
  for (std::size_t b = 0; b < p.boxes.size(); ++b) {
    const int days = kBoxDays[b];
    const std::string label = "BOX " + std::to_string(b + 1) + " (" + std::to_string(days) + (days == 1 ? " DAY)" : " DAYS)");
    rows.push_back(row(label, p.boxes[b], most, bar_cells));
  }
  return rows;
}

std::string next_due_line(const Progress& p) {
  std::string text = p.due_today > 0 ? "STILL DUE TODAY: " + questions(p.due_today) + "   " : "";
  text += p.next_due ? "NEXT DUE: " + day_text(*p.next_due) + " (" + questions(p.next_count) + ")" : "NEXT DUE: NONE";
  return text;
}

}  // namespace torgen::quiz
