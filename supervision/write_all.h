// Writing a whole text to a descriptor, unbuffered.
#pragma once

#include <string_view>

namespace torgen {

// Writes all of `text` to `fd`, again after a signal (EINTR); false with errno set
// when a write fails.
bool write_all(int fd, std::string_view text);

}  // namespace torgen
