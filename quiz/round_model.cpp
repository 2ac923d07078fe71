// The round's model: the order of the questions, judging and the score.
#include "quiz/round_model.h"

#include <random>
#include <utility>

#include "quiz/judging.h"

namespace torgen::quiz {

std::vector<std::uint32_t> shuffled_order(std::uint32_t count, std::uint64_t seed) {
  std::vector<std::uint32_t> order(count);
  for (std::uint32_t i = 0; i < count; ++i) order[i] = i;
  // mt19937_64's sequence is fixed by the C++ standard; the index is drawn from it
  // by a plain remainder (not a library distribution, whose algorithm is not).
  std::mt19937_64 generator(seed);
  for (std::uint32_t i = count; i > 1; --i) {
    const auto j = static_cast<std::uint32_t>(generator() % i);
    std::swap(order[i - 1], order[j]);
  }
  return order;
}

void RoundModel::take_set(SetQuestions questions, std::string name, std::optional<std::uint64_t> seed) {
  questions_ = std::move(questions);
  name_ = std::move(name);
  seed_ = seed;
  picked_ = false;
  order_.clear();
  if (seed_) order_ = shuffled_order(static_cast<std::uint32_t>(questions_.size()), *seed_);
  missed_.clear();
  over_ = true;
}

void RoundModel::leave_set() {
  questions_ = SetQuestions{};
  name_.clear();
  picked_ = false;
  order_.clear();
  again_.clear();
  missed_.clear();
  over_ = true;
}

void RoundModel::start_round() {
  replay_ = false;
  if (picked_) {  // after a study's questions: the whole set again, in its order
    picked_ = false;
    order_.clear();
    if (seed_) order_ = shuffled_order(static_cast<std::uint32_t>(questions_.size()), *seed_);
  }
  again_.clear();
  begin();
}

void RoundModel::start_again() {
  replay_ = true;
  again_ = std::move(missed_);
  begin();
}

void RoundModel::start_with(std::vector<std::uint32_t> picked) {
  replay_ = false;
  picked_ = true;
  order_ = std::move(picked);
  again_.clear();
  begin();
}

std::uint64_t RoundModel::count() const {
  return replay_ ? again_.size() : picked_ ? order_.size() : questions_.size();
}

void RoundModel::begin() {
  missed_.clear();
  asked_ = 0;
  right_ = 0;
  index_ = 0;
  over_ = false;
  load_current();
}

// Copies the question asked now out of the set (or the missed ones) to be shown.
void RoundModel::load_current() {
  judged_ = false;
  counted_right_ = false;
  if (!asking()) {
    over_ = true;
    return;
  }
  if (replay_) {
    current_ = again_[index_];
    return;
  }
  const RecordItems items = questions_.items(seed_ || picked_ ? order_[index_] : index_);
  for (std::size_t i = 0; i < items.size(); ++i) current_.items[i] = std::string(items[i]);
}

bool RoundModel::answer(std::string_view typed) {
  last_right_ = answers_match(typed, current_.answer());
  judged_ = true;
  ++asked_;
  if (last_right_) ++right_;
  return last_right_;
}

void RoundModel::count_as_right() {
  if (!judged_ || last_right_ || counted_right_) return;
  counted_right_ = true;
  ++right_;
}

// A wrong answer to the question asked now, not counted as right, keeps it as missed.
void RoundModel::settle() {
  if (judged_ && !last_right_ && !counted_right_) missed_.push_back(current_);
}

void RoundModel::next() {
  settle();
  ++index_;
  load_current();
}

void RoundModel::end_round() {
  settle();
  judged_ = false;
  over_ = true;
}

}  // namespace torgen::quiz
