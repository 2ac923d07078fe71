// Reading what a file descriptor gives until its end, for nivor's whole-file reads
// (a CSV file to import, a study's state file).
#pragma once

#include <string>

namespace torgen::quiz {

// Appends to `bytes` all that `fd` gives until its end (a read cut short by a signal
// is tried again); false, with errno set, when a read fails.
bool read_to_end(int fd, std::string& bytes);

}  // namespace torgen::quiz
