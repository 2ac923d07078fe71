// Judging a typed answer against a set's answer, both code page 437 texts.
//
// Right means equal after folding what a player cannot help: the case of every
// letter (é and É are one letter, and so are ß and SS), an accented letter as its
// plain letter (É as E), each of . , ; : ! ? " - as a blank and an apostrophe as
// nothing, then blanks at either end dropped and runs of blanks made one.
#pragma once

#include <string>
#include <string_view>

namespace torgen::quiz {

// Whether `typed` is right for `answer` by the rule above.
bool answers_match(std::string_view typed, std::string_view answer);

// The form both texts are compared in: the letters folded to plain capitals, the
// marks made blanks, the apostrophes dropped and the blanks tidied.
std::string judged_form(std::string_view text);

}  // namespace torgen::quiz
