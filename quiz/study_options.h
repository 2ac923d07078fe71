// nivor's command-line options of the study: --study, --progress (with --json) and
// --new N, read beside the others of parse_options.
#pragma once

#include <optional>
#include <string>

#include "quiz/quiz.h"

namespace torgen::quiz {

// Takes argv[i] when it is an option of the study (and its value, moving i on):
// nothing when it is not one, an empty text when taken, else what was wrong.
std::optional<std::string> study_option(int argc, char** argv, int& i, Options& options, bool& mode_given);

// What is wrong with the study's options among the others, or an empty text.
std::string study_options_conflict(const Options& options);

}  // namespace torgen::quiz
