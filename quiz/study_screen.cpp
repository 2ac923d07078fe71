// The end of a study session on the screen: the score, the missed questions two to a
// page, the chart of the boxes in the font's block characters, and when the next
// questions fall due.
#include "quiz/round_texts.h"
#include "quiz/screen_view.h"
#include "quiz/study_chart.h"

namespace torgen::quiz {

namespace {

constexpr int kStudyMissedPerPage = 2;

}  // namespace

// A study offers no second round of the missed questions: S or Q.
RoundView::Next ScreenView::end_of_study(const StudyEnd& end) {
  return paged_end(end.missed.size(), kStudyMissedPerPage, /*again=*/false,
                   [&](int page, int pages) { draw_study_end(end, page, pages); });
}

// Rows 3 to 24: title, score (row 4), the missed questions (caption on row 6, two in a box
// over rows 8 to 13), the chart (15 to 21), the next due (22), the choices (23) and
// the note on skipped lines (24).
void ScreenView::draw_study_end(const StudyEnd& end, int page, int pages) {
  draw_frame();
  text_at(3, 3, "END OF THE STUDY   " + end.name);
  text_at(4, 4, score_of(end.right, end.asked));
  if (end.missed.empty()) {
    text_at(7, 3, end.asked > 0 ? "NO QUESTION MISSED!" : "NO QUESTION WAS DUE TODAY");  // no box
  } else {
    text_at(6, 3, "MISSED QUESTIONS");
    if (pages > 1) text_at(6, 46, "PAGE " + std::to_string(page + 1) + " OF " + std::to_string(pages) + "   PGDN/PGUP");
    screen_.draw_box(20, 50, 620, 109);
    draw_missed(end.missed, page, kStudyMissedPerPage, 8);
  }
  text_at(15, 3, "QUESTIONS BY BOX");
  const std::vector<std::string> rows = chart_rows(end.progress);
  for (std::size_t i = 0; i < rows.size(); ++i) text_at(16 + static_cast<int>(i), 4, rows[i]);
  text_at(22, 3, next_due_line(end.progress));
  text_at(23, 3, kStudyChoices);
  if (end.skipped > 0) text_at(24, 3, skipped_note(end.skipped));
}

}  // namespace torgen::quiz
