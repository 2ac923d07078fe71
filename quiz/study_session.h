// One study session as data: the questions of the day's plan in turn, each missed one
// asked once more at the end, the cards the answers change, the score and the missed.
// Pure: the screen, the transcript and the state file are the caller's.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "quiz/study_schedule.h"

namespace torgen::quiz {

class StudySession {
 public:
  // `cards` is indexed like the set's questions; `plan` holds indices into it.
  StudySession(std::vector<std::optional<Card>>& cards, std::vector<std::size_t> plan, Day today);

  // The question to ask now, or nothing when the session is over.
  std::optional<std::size_t> current() const;
  // Whether the question now asked is a missed one asked again (its answer moves nothing).
  bool asking_again() const { return next_ >= first_round_; }
  // The questions left to ask, this one among them.
  std::size_t left() const { return queue_.size() - next_; }

  // The answer to the current question. A first answer changes its card (and a wrong
  // one brings it back at the end); true when a card changed.
  bool answer(bool right);
  // The last answer, judged wrong, counted as right after all (the + key); true when
  // a card changed.
  bool count_as_right();

  // The question answered last, if any.
  std::optional<std::size_t> last_question() const {
    return last_ ? std::optional<std::size_t>(last_->question) : std::nullopt;
  }

  // Score over first answers.
  std::size_t asked() const { return asked_; }
  std::size_t right() const { return right_; }
  // The questions missed at their first answer (and not counted as right), in turn.
  const std::vector<std::size_t>& missed() const { return missed_; }

 private:
  std::vector<std::optional<Card>>& cards_;
  std::vector<std::size_t> queue_;
  std::size_t first_round_;
  std::size_t next_ = 0;
  Day today_;
  std::size_t asked_ = 0;
  std::size_t right_ = 0;
  std::vector<std::size_t> missed_;
  // The last answer, for count_as_right.
  struct Last {
    std::size_t question;
    std::optional<Card> before;
    bool first;
    bool right;
  };
  std::optional<Last> last_;
};

}  // namespace torgen::quiz
