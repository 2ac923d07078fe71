// A set as a study takes it: its distinct questions (two with the same five texts
// are one) in the set's order, each with its key, and the cards the state holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "quiz/set_questions.h"
#include "quiz/study_state.h"

namespace torgen::quiz {

struct StudySet {
  std::string path;                // absolute, symbolic links resolved: the state file goes by it
  std::vector<std::size_t> index;  // of each distinct question among the set's questions
  std::vector<QuestionKey> keys;   // of each distinct question
  std::unordered_map<QuestionKey, std::size_t> position;  // of each key in `keys`

  // The card of each distinct question in `cards` (nothing for one never answered).
  std::vector<std::optional<Card>> cards_in(const Cards& cards) const;
};

// The distinct questions of a set read; throws StudyStateError when its path, which
// names its state, cannot be resolved.
StudySet study_set_of(const SetQuestions& questions);

}  // namespace torgen::quiz
