// The questions of a set, read once for a round: the bytes of their items in one
// buffer, one after another, and a few offsets a question; the round plays from
// memory, in stored or shuffled order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "qset/qset_reader.h"

namespace torgen::quiz {

class SetQuestions {
 public:
  // Reads the set file at `path` (named so in messages) under its shared lock,
  // waiting for a writer as `waiter` says; throws SetFileError (SetBusy).
  static SetQuestions load(const std::string& path, LockWaiter& waiter);

  const std::string& path() const { return path_; }
  std::size_t size() const { return questions_.size(); }
  // The five items of question `index` (from 0), viewing this object.
  RecordItems items(std::size_t index) const;
  // The lines of the set that are not records.
  std::uint64_t skipped() const { return skipped_; }

 private:
  // Where a question's items are in bytes_: from `start`, one after another.
  struct At {
    std::uint64_t start = 0;
    std::array<std::uint8_t, 5> sizes{};
  };
  static_assert(kItemLimits[0] <= 255 && kItemLimits[1] <= 255 && kItemLimits[2] <= 255 &&
                kItemLimits[3] <= 255 && kItemLimits[4] <= 255);

  std::string path_;
  std::string bytes_;
  std::vector<At> questions_;
  std::uint64_t skipped_ = 0;
};

}  // namespace torgen::quiz
