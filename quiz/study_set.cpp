// A set's distinct questions and their keys, for a study.
#include "quiz/study_set.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "screen/cp437.h"

namespace torgen::quiz {

std::vector<std::optional<Card>> StudySet::cards_in(const Cards& cards) const {
  std::vector<std::optional<Card>> out(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto found = cards.find(keys[i]);
    if (found != cards.end()) out[i] = found->second;
  }
  return out;
}

StudySet study_set_of(const SetQuestions& questions) {
  StudySet set;
  char* real = ::realpath(questions.path().c_str(), nullptr);
  if (real == nullptr) throw SetFileError(shown_utf8(questions.path()) + ": " + std::strerror(errno));
  set.path = real;
  std::free(real);  // realpath's buffer is malloc'd
  std::unordered_set<QuestionKey> seen;
  for (std::size_t i = 0; i < questions.size(); ++i) {
    const QuestionKey key = question_key(questions.items(i));
    if (!seen.insert(key).second) continue;
    set.index.push_back(i);
    set.keys.push_back(key);
  }
  return set;
}

}  // namespace torgen::quiz
