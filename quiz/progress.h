// How far a study of a set has come: questions by box, new, due today and next, as
// figures, and as nivor --progress prints them (text or JSON).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "quiz/study_schedule.h"

namespace torgen::quiz {

struct Options;

struct Progress {
  std::size_t questions = 0;
  std::size_t fresh = 0;                   // never answered
  std::array<std::size_t, kBoxes> boxes{};  // the answered ones by box
  std::size_t due_today = 0;               // answered ones due today or before
  std::size_t new_today = 0;               // new ones a session today would take
  std::optional<Day> next_due;             // the first day after today with some due
  std::size_t next_count = 0;              // how many fall due that day
};

// The progress of a set's cards on `today`, with `new_limit` new a day.
Progress progress_of(const std::vector<std::optional<Card>>& cards, Day today, int new_limit);

// The text of one set for --progress, lines ending in "\n" (the bars in U+2588).
std::string progress_text(const std::string& shown_name, const Progress& p);
// One set's JSON object for --progress --json (no line end).
std::string progress_json(const std::string& shown_name, const std::string& state_path, const Progress& p);

// nivor --progress [SET...]: each SET, or every set here. The exit status.
int run_progress(const Options& options);

}  // namespace torgen::quiz
