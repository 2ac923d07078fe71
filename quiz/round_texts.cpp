// The texts of a round that both views show.
#include "quiz/round_texts.h"

#include "screen/cp437.h"

namespace torgen::quiz {

// Turns a round's numbers into the upper-case lines shown to the player. Both score_of and
// score_line build on right_of, which appends percent_of, so the percentage is worked out in one
// place. The score_line and skipped_note overloads taking a round only pass its values on to those
// taking plain values.
std::string status_text(const RoundModel& round) {
  return "QUESTION " + std::to_string(round.number()) + " OF " + std::to_string(round.count());
}

std::string score_text(const RoundModel& round) {
  std::string text = "SCORE " + std::to_string(round.right()) + " OF " + std::to_string(round.asked());
  // Tested first because seed() also gives 0 for a round without a seed.
  if (round.shuffled()) text += "   SEED " + std::to_string(round.seed());
  return text;
}

std::string percent_of(std::uint64_t right, std::uint64_t asked) {
  if (asked == 0) return "";
  // Adding half the divisor rounds to the nearest whole number: 2 of 3 gives (200 + 1) / 3 = 67.
  // The return above keeps the divisor from being zero.
  return " (" + std::to_string((right * 100 + asked / 2) / asked) + "%)";
}

std::string right_of(std::uint64_t right, std::uint64_t asked) {
  std::string text = std::to_string(right);
  text += " OF ";
  text += std::to_string(asked);
  text += " RIGHT";
  text += percent_of(right, asked);
  return text;
}

std::string score_of(std::uint64_t right, std::uint64_t asked) {
  std::string text = "SCORE: ";
  text += right_of(right, asked);
  return text;
}

std::string score_line(const RoundModel& round) { return score_line(round.name(), round.right(), round.asked()); }

std::string score_line(std::string_view name, std::uint64_t right, std::uint64_t asked) {
  std::string text = shown_utf8(name);
  text += ": ";
  text += right_of(right, asked);
  return text;
}

std::string skipped_note(const RoundModel& round) { return skipped_note(round.skipped()); }

std::string skipped_note(std::uint64_t skipped) {
  return std::to_string(skipped) + (skipped == 1 ? " LINE" : " LINES") +
         " OF THE SET SKIPPED, NOT QUESTIONS (SEE NIVOR --CHECK)";
}

std::string choice_text(const RoundModel& round) {
  return std::string(round.missed().empty() ? "" : "A: ASK THE MISSED ONES AGAIN   ") + "S: ANOTHER SET   Q: QUIT";
}

}  // namespace torgen::quiz
