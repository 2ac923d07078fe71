// A set as a study takes it: its distinct questions (two with the same five texts
// are one) in the set's order, each with its key, and the cards the state holds.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quiz/study_state.h"

namespace torgen::quiz {

struct StudySet {
  std::string name;  // as the user named it
  std::string path;  // absolute, symbolic links resolved: the state file goes by it
  std::vector<std::array<std::string, 5>> questions;
  std::vector<QuestionKey> keys;  // one a question
  std::uint64_t skipped = 0;      // lines that are not records

  // The card of each question in `cards` (nothing for a question never answered).
  std::vector<std::optional<Card>> cards_in(const Cards& cards) const;
};

// Reads the set file `name` (a path); throws SetFileError.
StudySet load_study_set(const std::string& name);

}  // namespace torgen::quiz
