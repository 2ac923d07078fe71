// A study session's turns and what its answers change.
#include "quiz/study_session.h"

#include <algorithm>

namespace torgen::quiz {

StudySession::StudySession(std::vector<std::optional<Card>>& cards, std::vector<std::size_t> plan, Day today)
    : cards_(cards), queue_(std::move(plan)), first_round_(queue_.size()), today_(today) {}

std::optional<std::size_t> StudySession::current() const {
  if (next_ >= queue_.size()) return std::nullopt;
  return queue_[next_];
}

bool StudySession::answer(bool right) {
  const std::size_t q = queue_[next_];
  const bool first = !asking_again();
  last_ = Last{q, cards_[q], first, right};
  ++next_;
  if (!first) return false;
  ++asked_;
  cards_[q] = after_answer(cards_[q], right, today_);
  if (right) {
    ++right_;
  } else {
    missed_.push_back(q);
    queue_.push_back(q);
  }
  return true;
}

bool StudySession::count_as_right() {
  if (!last_ || last_->right) return false;
  last_->right = true;
  if (!last_->first) return false;
  const std::size_t q = last_->question;
  cards_[q] = after_answer(last_->before, true, today_);
  ++right_;
  missed_.pop_back();
  // The repeat was put last; it goes unless it is being asked already.
  if (queue_.size() > first_round_ && queue_.back() == q && next_ < queue_.size()) queue_.pop_back();
  return true;
}

}  // namespace torgen::quiz
