// What the end of a study session shows: its score and missed questions (of the
// first answers), the lines of the set skipped, and the progress after it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quiz/progress.h"
#include "quiz/round_model.h"

namespace torgen::quiz {

struct StudyEnd {
  std::string name;  // the set's file name, code page 437 as on the screen
  std::uint64_t asked = 0;
  std::uint64_t right = 0;
  std::vector<Question> missed;
  std::uint64_t skipped = 0;
  Progress progress;
};

// "S: ANOTHER SET   Q: QUIT", what the end of a study offers.
inline constexpr std::string_view kStudyChoices = "S: ANOTHER SET   Q: QUIT";

}  // namespace torgen::quiz
