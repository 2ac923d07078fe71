// Writing a whole text to a descriptor, unbuffered.
#include "supervision/write_all.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace torgen {

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

}  // namespace torgen
