// The plain streams of a TerminalConsole: redirected standard input, a pipe or a
// device read a byte at a time and a regular file in blocks (its offset given back
// at every end, signals.h), and redirected standard output collected and written in
// one go before the console waits.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "terminal/console_state.h"

namespace torgen {
namespace {

// The bytes read at once from a regular file on standard input.
constexpr std::size_t kFileBlock = 16 * 1024;

}  // namespace

// Writes the redirected output collected so far.
void TerminalConsole::Impl::flush_plain() {
  if (plain_out.empty()) return;
  write_all(1, plain_out);
  plain_out.clear();
}

// One byte of standard input. A pipe or a device is read a byte at a time, so that
// the rest stays in the stream, and polled with the self-pipe (once for all the
// bytes it then has waiting); only when its byte is not there yet is the screen
// brought up to date and the output written before the wait. A regular file never
// makes a read wait: it is read in blocks without a poll (read_file_byte).
int TerminalConsole::Impl::read_input_byte() {
  for (;;) {
    if (g_shared.interrupted.exchange(false)) return kInterrupted;
    handle_signals();
    if (input_is_file) return read_file_byte();
    if (bytes_waiting > 0) {
      --bytes_waiting;  // known to be there: no poll
    } else {
      pollfd fds[2] = {{0, POLLIN, 0}, {wake_read, POLLIN, 0}};
      int ready = ::poll(fds, 2, 0);
      if (ready == 0) {
        present();
        flush_plain();
        ready = ::poll(fds, 2, -1);
      }
      if (ready < 0) {
        if (errno == EINTR) continue;
        return kEndOfInput;
      }
      // A signal: look at the flags again. Its handler has run before poll returned,
      // so a break always wins over a byte that arrived with it.
      if ((fds[1].revents & POLLIN) != 0 || g_shared.interrupted.load()) continue;
      if (fds[0].revents == 0) continue;
      // How many bytes wait: the reads of all but this one need no poll before them.
      int waiting = 0;
      if ((fds[0].revents & POLLIN) != 0 && ::ioctl(0, FIONREAD, &waiting) == 0 && waiting > 1) {
        bytes_waiting = static_cast<std::size_t>(waiting - 1);
      }
    }
    unsigned char c = 0;
    const ssize_t n = ::read(0, &c, 1);
    if (n == 1) return c;
    bytes_waiting = 0;
    if (n == 0) return kEndOfInput;
    if (errno == EINTR || errno == EAGAIN) continue;
    return kEndOfInput;  // a failing input ends like an exhausted one
  }
}

// The next byte of a regular file on standard input, from a block read at once; the
// offset is set back to the first unused byte at the end (give_back_input).
int TerminalConsole::Impl::read_file_byte() {
  std::size_t unread = g_shared.input_unread.load(std::memory_order_relaxed);
  if (unread == 0) {
    if (block.empty()) block.resize(kFileBlock);
    ssize_t n = 0;
    do {
      n = ::read(0, block.data(), block.size());
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return kEndOfInput;  // a failing input ends like an exhausted one
    block_at = 0;
    unread = static_cast<std::size_t>(n);
  }
  g_shared.input_unread.store(unread - 1, std::memory_order_relaxed);
  return block[block_at++];
}

// Redirected output collects until the console is about to wait, rings the bell or
// is released (or 4 KiB have collected), then goes out in one write; on a terminal,
// and after release, the bytes go out at once.
void TerminalConsole::write_plain(std::string_view bytes) {
  if (impl_->out_console || impl_->released) {
    write_all(1, bytes);
    return;
  }
  impl_->plain_out += bytes;
  if (impl_->plain_out.size() >= 4096) impl_->flush_plain();
}
void TerminalConsole::write_error(std::string_view bytes) { write_all(2, bytes); }

int TerminalConsole::read_input_byte() { return impl_->read_input_byte(); }

}  // namespace torgen
