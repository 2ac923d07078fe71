// Reading a set's distinct questions and their keys for a study.
#include "quiz/study_set.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "qset/qset_reader.h"

namespace torgen::quiz {

namespace {

// Keeps each record whose key has not been met yet.
class Gatherer final : public SetVisitor {
 public:
  explicit Gatherer(StudySet& set) : set_(set) {}
  bool record(const RecordSeen& r) override {
    const QuestionKey key = question_key(r.items);
    if (!seen_.insert(key).second) return true;
    set_.keys.push_back(key);
    set_.questions.push_back({std::string(r.items[0]), std::string(r.items[1]), std::string(r.items[2]),
                              std::string(r.items[3]), std::string(r.items[4])});
    return true;
  }
  bool skipped(const LineSkipped&) override {
    ++set_.skipped;
    return true;
  }

 private:
  StudySet& set_;
  std::unordered_set<QuestionKey> seen_;
};

}  // namespace

std::vector<std::optional<Card>> StudySet::cards_in(const Cards& cards) const {
  std::vector<std::optional<Card>> out(keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto found = cards.find(keys[i]);
    if (found != cards.end()) out[i] = found->second;
  }
  return out;
}

StudySet load_study_set(const std::string& name) {
  StudySet set;
  set.name = name;
  SetFile file(name, name);
  char* real = ::realpath(name.c_str(), nullptr);
  if (real == nullptr) throw SetFileError(name + ": " + std::strerror(errno));
  set.path = real;
  std::free(real);  // NOLINT: realpath's buffer is malloc'd
  Gatherer gatherer(set);
  file.read(gatherer);
  return set;
}

}  // namespace torgen::quiz
