// A set's distinct questions and their keys, for a study.
#include "quiz/study_set.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "screen/cp437.h"

namespace torgen::quiz {

// Ties the stored cards to a set's questions by key. study_set_of resolves the set's real path and
// gives each distinct key one position, shared by keys and index; cards_in then lays the cards out
// by those positions, leaving unseen questions empty and dropping cards whose key the set does not
// hold.
std::vector<std::optional<Card>> StudySet::cards_in(const Cards& cards) const {
  std::vector<std::optional<Card>> out(keys.size());
  for (const auto& [key, card] : cards) {
    const auto found = position.find(key);
    if (found != position.end()) out[found->second] = card;
  }
  return out;
}

StudySet study_set_of(const SetQuestions& questions) {
  StudySet set;
  char* real = ::realpath(questions.path().c_str(), nullptr);
  if (real == nullptr) throw StudyStateError(shown_utf8(questions.path()) + ": " + std::strerror(errno));
  set.path = real;
  std::free(real);  // realpath's buffer is malloc'd
  set.position.reserve(questions.size());
  for (std::size_t i = 0; i < questions.size(); ++i) {
    const QuestionKey key = question_key(questions.items(i));
    // A repeated question keeps its first place; skipping both pushes keeps keys and index in
    // step.
    if (!set.position.emplace(key, set.keys.size()).second) continue;
    set.index.push_back(i);
    set.keys.push_back(key);
  }
  return set;
}

}  // namespace torgen::quiz
