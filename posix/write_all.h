// Writing a whole text to a descriptor, for every layer that writes plain bytes: the
// terminal layer (also in its signal handlers), the hand-off and nivor's tools.
#pragma once

#include <string_view>

namespace torgen {

// Writes all of `bytes` to `fd`, across partial writes, EINTR and a non-blocking
// descriptor (waited on in poll). Async-signal-safe. False, with errno set, when the
// descriptor fails.
bool write_all(int fd, std::string_view bytes);

}  // namespace torgen
