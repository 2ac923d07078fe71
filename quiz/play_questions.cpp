// The loop of a round's questions.
#include "quiz/play_questions.h"

#include <optional>
#include <string>

namespace torgen::quiz {

// Passes each typed answer from the view to the model for judging, then shows the result for a
// verdict that may still correct it.
bool play_questions(RoundView& view, RoundModel& round, AnswerWatcher& watcher) {
  while (round.asking()) {
    const std::optional<std::string> typed = view.ask(round);
    if (!typed) {
      round.end_round();
      return false;
    }
    const bool right = round.answer(*typed);
    watcher.judged(right);
    const RoundView::Verdict verdict = view.verdict(round, right);
    if (verdict == RoundView::Verdict::kCountedRight) {
      round.count_as_right();
      watcher.counted_right();
    }
    if (verdict == RoundView::Verdict::kEnd) {
      round.end_round();
      return false;
    }
    // Reached after kCountedRight too; both early exits skip it and call end_round() instead.
    round.next();
  }
  return true;
}

}  // namespace torgen::quiz
