// What a program does when memory runs out: the terminal given back, a one-line
// report and status 1, never an abort.
#pragma once

#include <string_view>

namespace torgen {

// Installs the new-handler that reports `report` (a literal: it is kept, not copied)
// on descriptor `fd` after giving the terminal back, and exits with status 1. Memory
// that runs out while a text function makes a new text stays that function's error
// 14 "Out of string space": there the handler throws std::bad_alloc instead.
void report_out_of_memory(std::string_view report, int fd);

}  // namespace torgen
