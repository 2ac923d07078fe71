// A study session's driver: the day's questions of the set the round's model holds
// played through the round's view, each first answer moving its card and saved at
// once, the missed ones asked again, and the end of the session shown.
#pragma once

#include <string>

#include "quiz/round_model.h"
#include "quiz/round_view.h"

namespace torgen::quiz {

class StudyRound {
 public:
  StudyRound(RoundView& view, RoundModel& round, int new_limit) : view_(view), round_(round), new_limit_(new_limit) {}

  // Studies the set taken into the round's model today; the player's choice at the
  // end. A state file found damaged and kept aside is told in `notices` (lines).
  // Throws StudyStateError when the state cannot be read or saved (what was saved
  // stays), ProgramBreak on a break.
  RoundView::Next run(std::string& notices);

 private:
  RoundView& view_;
  RoundModel& round_;
  int new_limit_;
};

}  // namespace torgen::quiz
