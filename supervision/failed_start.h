// Why the quiz program did not start: the one line torgen leaves on standard error
// when a run ends after the wrong-disk message, with the command that mends it.
#pragma once

#include <string>
#include <string_view>

namespace torgen {

// The line for standard error, ended by a line feed: what is wrong with the program
// file `name` stands for and the `ln -s` line that makes it a link to nivor, or, for
// another fault, the text of `error_number`.
std::string failed_start_line(std::string_view name, int error_number);

// The quiz program nivor to link to: beside this program's own executable, else the
// first on PATH, as a shell word; "/path/to/nivor" when there is none (or its path
// holds more than printable ASCII).
std::string quiz_program_path();

}  // namespace torgen
