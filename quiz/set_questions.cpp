// A set's questions read once.
#include "quiz/set_questions.h"

#include "screen/cp437.h"

namespace torgen::quiz {

// Reads a set file in one pass and keeps each record's five items end to end in one string, with a
// start offset and five sizes a question, from which items() cuts its views back out. Lines that
// are not records are only counted, and the reading goes on after them.
SetQuestions SetQuestions::load(const std::string& path, LockWaiter& waiter) {
  SetQuestions set;
  set.path_ = path;
  SetFile file(path, shown_utf8(path));
  // The items take less room than the file; what is reserved and not used is never touched.
  set.bytes_.reserve(static_cast<std::size_t>(file.size()));
  struct Keep final : SetVisitor {
    explicit Keep(SetQuestions& into) : set(into) {}
    bool record(const RecordSeen& r) override {
      At at;
      at.start = set.bytes_.size();
      for (std::size_t i = 0; i < r.items.size(); ++i) {
        at.sizes[i] = static_cast<std::uint8_t>(r.items[i].size());
        set.bytes_ += r.items[i];
      }
      set.questions_.push_back(at);
      return true;
    }
    bool skipped(const LineSkipped&) override {
      ++set.skipped_;
      return true;
    }
    SetQuestions& set;
  } keep(set);
  file.read(keep, waiter);
  return set;
}

// The index is not checked, so it must be below size(). The views point into bytes_ and must not
// outlive this object.
RecordItems SetQuestions::items(std::size_t index) const {
  const At& at = questions_[index];
  RecordItems items;
  std::size_t start = static_cast<std::size_t>(at.start);
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i] = std::string_view(bytes_).substr(start, at.sizes[i]);
    start += at.sizes[i];
  }
  return items;
}

}  // namespace torgen::quiz
