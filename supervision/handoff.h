// The program hand-off: torgen's process becomes another program file.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "qset/qset_file.h"

namespace torgen {

// The bytes of a program file's header that the hand-off reads: a shorter file is
// not started.
inline constexpr std::size_t kProgramHeaderBytes = 28;

// The program file a name stands for, as the hand-off completes it: resolved, ".EXE"
// added when its last component has no dot, in the spelling found on disk. Raises 64
// for a name too long or not allowed.
ResolvedName complete_program_name(std::string_view name);

// Checks the program file and, when it passes, runs `take_down` and replaces the
// process by it with torgen's own arguments and environment. A failure before the
// take-down raises a numbered error with nothing changed; after it, the process ends
// with "run-time error R6005/R6006/R6007" and status 255.
[[noreturn]] void run_program(std::string_view name, char** argv, char** envp,
                              const std::function<void()>& take_down);

}  // namespace torgen
