// The end of a study session in the transcript: the score, the missed questions, the
// chart as UTF-8 text of its block characters, when the next fall due, the choice.
#include "quiz/judging.h"
#include "quiz/round_texts.h"
#include "quiz/study_chart.h"
#include "quiz/transcript_view.h"
#include "screen/cp437.h"

namespace torgen::quiz {

RoundView::Next TranscriptView::end_of_study(const StudyEnd& end) {
  std::string text = "\r\nEND OF THE STUDY: " + shown_utf8(end.name) + ": " + std::to_string(end.right) + " OF " +
                     std::to_string(end.asked) + " RIGHT" + percent_of(end.right, end.asked) + "\r\n";
  if (end.skipped > 0) {
    text += std::to_string(end.skipped) + (end.skipped == 1 ? " LINE" : " LINES") +
            " OF THE SET SKIPPED, NOT QUESTIONS (SEE NIVOR --CHECK)\r\n";
  }
  if (end.asked == 0) text += "NO QUESTION WAS DUE TODAY\r\n";
  for (const Question& q : end.missed) {
    text += "MISSED: " + cp437_to_utf8(q.line1()) + "\r\n";
    if (!q.line2().empty()) text += "        " + cp437_to_utf8(q.line2()) + "\r\n";
    text += "        ANSWER: " + cp437_to_utf8(q.answer()) + "   VERSE: " + cp437_to_utf8(q.verse()) + "\r\n";
  }
  text += "QUESTIONS BY BOX\r\n";
  for (const std::string& row : chart_rows(end.progress)) text += "  " + cp437_to_utf8(row) + "\r\n";
  text += next_due_line(end.progress) + "\r\n";
  console_.write_plain(text);
  for (;;) {
    console_.write_plain(std::string(kStudyChoices) + "? ");
    std::string line;
    try {
      line = read_line();
    } catch (const InputEnded&) {
      console_.write_plain("\r\n");
      return Next::kQuit;
    }
    console_.write_plain(shown_utf8(line) + "\r\n");
    const std::string reply = judged_form(cp437_from_utf8(line));
    if (reply == "S") return Next::kAnotherSet;
    if (reply == "Q") return Next::kQuit;
  }
}

}  // namespace torgen::quiz
