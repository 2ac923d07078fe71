// The end of a study session in the transcript: the score, the missed questions, the
// chart as UTF-8 text of its block characters, when the next fall due, the choice.
#include "quiz/judging.h"
#include "quiz/round_texts.h"
#include "quiz/study_chart.h"
#include "quiz/transcript_view.h"
#include "screen/cp437.h"

namespace torgen::quiz {

RoundView::Next TranscriptView::end_of_study(const StudyEnd& end) {
  std::string text = "\r\nEND OF THE STUDY: ";
  text += score_line(end.name, end.right, end.asked);
  text += "\r\n";
  if (end.skipped > 0) {
    text += skipped_note(end.skipped);
    text += "\r\n";
  }
  if (end.asked == 0) text += "NO QUESTION WAS DUE TODAY\r\n";
  text += missed_text(end.missed);
  text += "QUESTIONS BY BOX\r\n";
  for (const std::string& row : chart_rows(end.progress)) text += "  " + cp437_to_utf8(row) + "\r\n";
  text += next_due_line(end.progress) + "\r\n";
  console_.write_plain(text);
  for (;;) {
    const std::optional<std::string> line = reply(std::string(kStudyChoices) + "? ");
    if (!line) return Next::kQuit;
    const std::string choice = judged_form(cp437_from_utf8(*line));
    if (choice == "S") return Next::kAnotherSet;
    if (choice == "Q") return Next::kQuit;
  }
}

}  // namespace torgen::quiz
