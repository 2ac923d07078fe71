// The round's model: the questions of a set and their order, the question asked
// now, the judged answer, the score and the missed questions. Pure: it reads no key
// and writes nothing; the round's views (quiz/screen_view.h, quiz/transcript_view.h)
// show it and the driver (quiz/round.cpp) moves it on.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quiz/set_questions.h"

namespace torgen::quiz {

// One question as it is asked: its five items, code page 437.
struct Question {
  std::array<std::string, 5> items;
  const std::string& line1() const { return items[0]; }
  const std::string& line2() const { return items[1]; }
  const std::string& choices() const { return items[2]; }
  const std::string& answer() const { return items[3]; }
  const std::string& verse() const { return items[4]; }
};

// The order of a shuffled round of `count` questions for `seed`: the same on every
// system and with every compiler.
std::vector<std::uint32_t> shuffled_order(std::uint32_t count, std::uint64_t seed);

class RoundModel {
 public:
  // The set to play: its questions, its file name, and a seed to shuffle them with
  // (nothing: the stored order). No round runs until start_round.
  void take_set(SetQuestions questions, std::string name, std::optional<std::uint64_t> seed);
  // Forgets the set (back at the chooser).
  void leave_set();
  bool has_set() const { return !name_.empty(); }

  // A round of the whole set, in its order.
  void start_round();
  // A round of the questions missed in the last round, in the order they were missed.
  void start_again();
  // A round of the set's questions `picked` (indices), in that order: a study's
  // questions of the day.
  void start_with(std::vector<std::uint32_t> picked);

  // Whether a question is asked now (false once the round is over).
  bool asking() const { return !over_ && index_ < count(); }
  const Question& question() const { return current_; }
  std::uint64_t number() const { return index_ + 1; }  // of the question asked now
  std::uint64_t count() const;                         // questions in this round

  // Judges `typed` (code page 437) against the answer of the question asked now and
  // counts it; true when right.
  bool answer(std::string_view typed);
  // After a wrong answer: it counts as right after all (the + key).
  void count_as_right();
  // On to the next question; a wrong answer not counted as right is kept as missed.
  // The round is over after the last.
  void next();
  // Ends the round where it is: a question judged is settled as by next(), one not
  // yet answered is not counted.
  void end_round();
  bool over() const { return over_; }

  const std::string& name() const { return name_; }
  const SetQuestions& questions() const { return questions_; }
  bool shuffled() const { return seed_.has_value(); }
  std::uint64_t seed() const { return seed_.value_or(0); }
  std::uint64_t skipped() const { return questions_.skipped(); }
  std::uint64_t asked() const { return asked_; }
  std::uint64_t right() const { return right_; }
  const std::vector<Question>& missed() const { return missed_; }

 private:
  void begin();
  void load_current();
  void settle();

  SetQuestions questions_;
  std::string name_;
  std::optional<std::uint64_t> seed_;
  std::vector<std::uint32_t> order_;  // shuffled or picked: the set's indices in the order asked
  bool picked_ = false;               // order_ holds the questions picked, not the whole set
  std::vector<Question> again_;       // a round of missed questions: those
  bool replay_ = false;
  std::uint64_t index_ = 0;
  Question current_;
  bool judged_ = false;  // the question asked now has been answered
  bool last_right_ = false;
  bool counted_right_ = false;
  bool over_ = true;
  std::uint64_t asked_ = 0;
  std::uint64_t right_ = 0;
  std::vector<Question> missed_;
};

}  // namespace torgen::quiz
