// Writing a whole text to a descriptor.
#include "posix/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace torgen {

bool write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  // Empty `bytes` skips the loop, so the result is true without a write.
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The result of poll is ignored: whether it woke for room, an error or a signal, the next
      // write decides.
      pollfd pf{fd, POLLOUT, 0};
      ::poll(&pf, 1, -1);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace torgen
