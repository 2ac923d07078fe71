// Reading a file descriptor to its end.
#include "quiz/read_to_end.h"

#include <unistd.h>

#include <cerrno>

namespace torgen::quiz {

bool read_to_end(int fd, std::string& bytes) {
  char block[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    bytes.append(block, static_cast<std::size_t>(got));
  }
}

}  // namespace torgen::quiz
