// What a quizzer's study of a set has come to: one card per question answered, kept
// in a state file of its own per set, under $XDG_STATE_HOME/nivor/ (by default
// ~/.local/state/nivor/), never beside the set.
//
// A question is known by its key, a hash of its five texts, so a mended question
// starts again and a reordered set changes nothing. The file is text, a line a card:
//
//   nivor study state 1
//   set /home/ann/quiz/GENESIS.DAT
//   KEY BOX LAST FIRST        e.g. 0f3c9a2b71d4e856 3 2027-01-03 2026-12-28
//   ...
//   end COUNT
//
// KEY is 16 hexadecimal digits, BOX 1 to 5, LAST the day of the last answer that
// counted, FIRST the day the question was first answered; cards are sorted by key.
// The set line (the set's absolute path, with bytes below 33, 127, 128 and up and
// "%" written as %XX) is for people; the file's name carries the path's hash.
//
// Every save is atomic: under an exclusive flock of NAME.lock beside the state, the
// file is read again, this session's cards are put over it, and the whole is written
// to NAME.tmp, fsynced, renamed over NAME and the directory fsynced. So a kill at any
// moment leaves the old file or the new, and two sessions at once keep both their
// answers. A file that cannot be read is moved aside, never overwritten.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "quiz/cards.h"
#include "quiz/study_schedule.h"

namespace torgen::quiz {

// The key of a question's five texts: a hash of 64 bits over each text's length and
// its bytes eight at a time (a multiply and xor-shift a word, splitmix64's finish),
// so the texts' bounds count. Different questions of one set share a key with a
// chance of about n * n / 2^65 (3e-14 for 1,000 questions); two questions with the
// same five texts are one question. Version 1 of the state file names this hash.
QuestionKey question_key(const std::array<std::string_view, 5>& texts);

// The state file's text, and its reading: nothing with `why` set when it is damaged
// or of a newer version.
std::string state_text(const Cards& cards, std::string_view set_path);
std::optional<Cards> parse_state(std::string_view text, std::string& why);

// A study state that cannot be used: what() is one line ("cannot create ...: ...").
class StudyStateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The directory of the state files: $XDG_STATE_HOME/nivor, or ~/.local/state/nivor
// when XDG_STATE_HOME is unset, empty or not an absolute path.
std::string state_directory();
// The state file's name for a set at absolute path `set_path`: the set's file name
// (bytes other than letters, digits, ".", "_" and "-" as "_") and the path's hash.
std::string state_file_name(std::string_view set_path);

// The study state of one set.
class StudyState {
 public:
  // The state of the set at absolute path `set_path`, in `directory` (made when
  // missing). A file that cannot be read is moved aside, when `repair`, and `notice`
  // says so in one line; without `repair` it is left as it is. Throws StudyStateError.
  StudyState(std::string directory, std::string set_path, bool repair = true);

  const Cards& cards() const { return cards_; }
  const std::string& path() const { return path_; }
  // The line telling of a damaged file found (and where it was kept), else empty.
  const std::string& notice() const { return notice_; }

  // Puts `card` for `key` into the file at once (one atomic write, merged with what
  // another session saved meanwhile). Throws StudyStateError.
  void save(QuestionKey key, const Card& card);

 private:
  void load(bool repair);
  std::optional<Cards> read_file(std::string& why, bool& missing) const;
  void keep_aside(const std::string& why);
  void write_file(const Cards& cards) const;

  std::string directory_;
  std::string set_path_;
  std::string path_;
  Cards cards_;
  Cards mine_;  // the cards this session saved
  std::string notice_;
};

}  // namespace torgen::quiz
