// The program hand-off: torgen's process becomes another program file.
#pragma once

#include <functional>
#include <string_view>

namespace torgen {

// Checks the program file and, when it passes, runs `take_down` and replaces the
// process by it with torgen's own arguments and environment. A failure before the
// take-down raises a numbered error with nothing changed; after it, the process ends
// with "run-time error R6005/R6006/R6007" and status 255.
[[noreturn]] void run_program(std::string_view name, char** argv, char** envp,
                              const std::function<void()>& take_down);

}  // namespace torgen
