// The cards of a study's state: a card per question key, kept sorted by key in one
// vector (the state file is written in that order and read back by appending), so a
// state of 1,000 cards is read without an allocation a card.
#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "quiz/study_schedule.h"

namespace torgen::quiz {

using QuestionKey = std::uint64_t;

class Cards {
 public:
  using Entry = std::pair<QuestionKey, Card>;
  using const_iterator = std::vector<Entry>::const_iterator;

  // The card of `key`, a fresh one made when there is none.
  Card& operator[](QuestionKey key) {
    const auto at = lower(key);
    if (at != entries_.end() && at->first == key) return at->second;
    return entries_.insert(at, Entry{key, Card{}})->second;
  }
  // Adds a card after all the others; false when its key is not above theirs.
  bool append(QuestionKey key, const Card& card) {
    if (!entries_.empty() && entries_.back().first >= key) return false;
    entries_.emplace_back(key, card);
    return true;
  }
  const_iterator find(QuestionKey key) const {
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), key,
                                     [](const Entry& e, QuestionKey k) { return e.first < k; });
    return at != entries_.end() && at->first == key ? at : entries_.end();
  }
  bool contains(QuestionKey key) const { return find(key) != end(); }
  const Card& at(QuestionKey key) const {
    const auto found = find(key);
    if (found == end()) throw std::out_of_range("no card of this key");
    return found->second;
  }
  void reserve(std::size_t n) { entries_.reserve(n); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

 private:
  std::vector<Entry>::iterator lower(QuestionKey key) {
    return std::lower_bound(entries_.begin(), entries_.end(), key,
                            [](const Entry& e, QuestionKey k) { return e.first < k; });
  }
  std::vector<Entry> entries_;
};

}  // namespace torgen::quiz
