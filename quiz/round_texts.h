// The texts of a round that both views show: the question's number, the score, the
// note on skipped lines and the choices at the end, from the round's model.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "quiz/round_model.h"

namespace torgen::quiz {

// "QUESTION n OF m".
std::string status_text(const RoundModel& round);
// "SCORE r OF a", with "   SEED s" in a shuffled round.
std::string score_text(const RoundModel& round);
// " (p%)" of `right` out of `asked`, nothing when none was asked.
std::string percent_of(std::uint64_t right, std::uint64_t asked);
// "r OF a RIGHT (p%)".
std::string right_of(std::uint64_t right, std::uint64_t asked);
// "SCORE: r OF a RIGHT (p%)", the score at the end on the screen.
std::string score_of(std::uint64_t right, std::uint64_t asked);
// "NAME.DAT: r OF a RIGHT (p%)", the name as UTF-8 without a control: the end of a
// transcript, and the line on the normal screen after a break.
std::string score_line(const RoundModel& round);
// The same for the set `name` (code page 437) of a study.
std::string score_line(std::string_view name, std::uint64_t right, std::uint64_t asked);
// The note on the lines of the set that are not questions.
std::string skipped_note(const RoundModel& round);
// The same for `skipped` lines.
std::string skipped_note(std::uint64_t skipped);
// What the end of a round offers.
std::string choice_text(const RoundModel& round);

}  // namespace torgen::quiz
