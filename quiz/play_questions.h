// The one loop that asks a round's questions through a view, for a round played and
// for a study session: the question, the answer judged, the verdict, the next.
#pragma once

#include "quiz/round_model.h"
#include "quiz/round_view.h"

namespace torgen::quiz {

// What the caller of the loop learns of each answer: by default nothing.
class AnswerWatcher {
 public:
  virtual ~AnswerWatcher() = default;
  // An answer has just been judged, before its verdict is shown.
  virtual void judged(bool /*right*/) {}
  // The answer just judged wrong counts as right after all (the + key).
  virtual void counted_right() {}
};

// Asks the round's questions through `view` until the last (true), or until the
// player ends the round (false); the round's model is moved on by what the view
// collects and `watcher` told of each answer.
bool play_questions(RoundView& view, RoundModel& round, AnswerWatcher& watcher);

}  // namespace torgen::quiz
