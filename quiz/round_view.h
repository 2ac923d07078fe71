// What a view of the round does: shows the chooser, a question, the verdict and the
// end of a round, and collects the player's answers and choices. Two views: the
// screen (quiz/screen_view.h) and the plain transcript (quiz/transcript_view.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quiz/round_model.h"
#include "quiz/set_list.h"
#include "quiz/study_end.h"

namespace torgen::quiz {

// The end of redirected input: the round ends as with Esc, the program normally.
struct InputEnded {};

class RoundView {
 public:
  virtual ~RoundView() = default;

  // What the player does after the verdict.
  enum class Verdict : std::uint8_t { kNext, kCountedRight, kEnd };
  // What the player does at the end of a round.
  enum class Next : std::uint8_t { kAgain, kAnotherSet, kQuit };

  // The set to play among `sets` (or a name typed), nothing when the player quits or
  // there is none; `shuffle` is shown and may be switched.
  virtual std::optional<std::string> choose(const std::vector<SetEntry>& sets, bool& shuffle) = 0;
  // Shows the question asked now and takes the answer (code page 437); nothing when
  // the player ends the round there.
  virtual std::optional<std::string> ask(const RoundModel& round) = 0;
  // Shows whether the answer was right, with the answer and the verse.
  virtual Verdict verdict(const RoundModel& round, bool right) = 0;
  // Shows the end of the round: the score and the missed questions.
  virtual Next end(const RoundModel& round) = 0;
  // Shows the end of a study session: the score, the missed questions, the chart of
  // the boxes and when the next fall due (quiz/study_screen.cpp, quiz/study_transcript.cpp).
  virtual Next end_of_study(const StudyEnd& end) = 0;
  // Whether the set the chooser gave last was chosen to be studied (F2).
  bool chosen_to_study() const { return chosen_to_study_; }
  // A set that another program keeps locked is waited for up to `seconds`.
  virtual void lock_waiting(const std::string& name, long long seconds) = 0;
  // A set that cannot be read: `message` (one line, "nivor: ...") shown until a key
  // where the player sees it.
  virtual void failed(const std::string& message) = 0;

 protected:
  bool chosen_to_study_ = false;
};

}  // namespace torgen::quiz
