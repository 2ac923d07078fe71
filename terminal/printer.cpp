// The printer of printer echo (printer.h).
#include "terminal/printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "errors/error.h"

namespace torgen {

// Bytes go out unbuffered, one write each, over a descriptor that stays -1 until an open succeeds,
// so a put after a failed open tries both paths again.
Printer::~Printer() {
  if (fd_ >= 0) ::close(fd_);
}

void Printer::put(std::uint8_t code, const std::atomic<bool>& break_request) {
  if (fd_ < 0) {
    for (const char* path : {"/dev/usb/lp0", "/dev/lp0"}) {
      fd_ = ::open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY);
      if (fd_ >= 0) break;
    }
    if (fd_ < 0) raise_error(err::kDeviceUnavailable);
  }
  for (;;) {
    const ssize_t n = ::write(fd_, &code, 1);
    if (n == 1) return;
    if (n < 0 && errno == EINTR) {
      // The byte is dropped without an error, and the flag is only read, not cleared.
      if (break_request.load()) return;  // the run is ending anyway
      continue;
    }
    // A count of 0 is tested first because write sets errno only when it returns -1.
    if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EBUSY) raise_error(err::kDeviceTimeout);
    if (errno == ENOSPC) raise_error(err::kOutOfPaper);
    raise_error(err::kDeviceIoError);
  }
}

}  // namespace torgen
