// Why the quiz program did not start: the one line torgen leaves on standard error
// when a run ends after the wrong-disk message, with the command that mends it.
#pragma once

#include <string>
#include <string_view>

namespace torgen {

// What was wrong with the program file when a start failed.
enum class StartFault {
  kMissing,       // nothing of that name in the directory (or a link to nothing)
  kNotExecutable, // a file without execute permission for this user
  kNotAProgram,   // a directory, FIFO or device, or a file too short to be a program
  kOther,         // none of these: the numbered error says what
};

// Looks at the program file `name` stands for, as the hand-off completes it.
StartFault find_start_fault(std::string_view name);

// The quiz program nivor to link to: beside this program's own executable, else the
// first on PATH, as a shell word; "/path/to/nivor" when there is none (or its path
// holds more than printable ASCII).
std::string quiz_program_path();

// The line for standard error, ended by a line feed: what is wrong with the program
// file `name` stands for and the `ln -s` line that makes it a link to nivor, or, for
// another fault, the text of `error_number`.
std::string failed_start_line(std::string_view name, int error_number);

}  // namespace torgen
