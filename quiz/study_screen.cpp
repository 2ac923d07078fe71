// The end of a study session on the screen: the score, the missed questions two to a
// page, the chart of the boxes in the font's block characters, and when the next
// questions fall due.
#include <algorithm>

#include "quiz/round_texts.h"
#include "quiz/screen_view.h"
#include "quiz/study_chart.h"

namespace torgen::quiz {

namespace {

constexpr int kStudyMissedPerPage = 2;
constexpr std::uint8_t kEscape = 27;

}  // namespace

RoundView::Next ScreenView::end_of_study(const StudyEnd& end) {
  const std::size_t missed = end.missed.size();
  const int pages = std::max<int>(1, static_cast<int>((missed + kStudyMissedPerPage - 1) / kStudyMissedPerPage));
  int page = 0;
  for (;;) {
    draw_study_end(end, page, pages);
    const KeyEvent key = wait_key();
    if (key.kind == KeyEvent::Kind::kExtended) {
      if ((key.code == scan::kPgDn || key.code == scan::kDown) && page + 1 < pages) ++page;
      if ((key.code == scan::kPgUp || key.code == scan::kUp) && page > 0) --page;
      continue;
    }
    if (key.kind != KeyEvent::Kind::kCharacter) continue;
    const auto c = static_cast<char>(key.code | 0x20);
    if (c == 's') return Next::kAnotherSet;
    if (c == 'q' || key.code == kEscape) return Next::kQuit;
  }
}

// Rows 3 to 24: title, score (row 4), the missed questions (caption on row 6, two in a box
// over rows 8 to 13), the chart (15 to 21), the next due (22), the choices (23) and
// the note on skipped lines (24).
void ScreenView::draw_study_end(const StudyEnd& end, int page, int pages) {
  draw_frame();
  text_at(3, 3, "END OF THE STUDY   " + end.name);
  text_at(4, 4, "SCORE: " + std::to_string(end.right) + " OF " + std::to_string(end.asked) + " RIGHT" +
                    percent_of(end.right, end.asked));
  if (end.missed.empty()) {
    text_at(7, 3, end.asked > 0 ? "NO QUESTION MISSED!" : "NO QUESTION WAS DUE TODAY");  // no box
  } else {
    text_at(6, 3, "MISSED QUESTIONS");
    if (pages > 1) text_at(6, 46, "PAGE " + std::to_string(page + 1) + " OF " + std::to_string(pages) + "   PGDN/PGUP");
    screen_.draw_box(20, 50, 620, 109);
    const auto first = static_cast<std::size_t>(page * kStudyMissedPerPage);
    for (std::size_t i = first; i < end.missed.size() && i < first + kStudyMissedPerPage; ++i) {
      const Question& q = end.missed[i];
      const int row = 8 + 3 * static_cast<int>(i - first);
      text_at(row, 4, q.line1());
      text_at(row + 1, 4, q.line2());
      text_at(row + 2, 4, "ANSWER: " + q.answer() + "   VERSE: " + q.verse());
    }
  }
  text_at(15, 3, "QUESTIONS BY BOX");
  const std::vector<std::string> rows = chart_rows(end.progress);
  for (std::size_t i = 0; i < rows.size(); ++i) text_at(16 + static_cast<int>(i), 4, rows[i]);
  text_at(22, 3, next_due_line(end.progress));
  text_at(23, 3, kStudyChoices);
  if (end.skipped > 0) {
    text_at(24, 3, std::to_string(end.skipped) + (end.skipped == 1 ? " LINE" : " LINES") +
                       " OF THE SET SKIPPED, NOT QUESTIONS (SEE NIVOR --CHECK)");
  }
}

}  // namespace torgen::quiz
