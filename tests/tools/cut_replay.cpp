// cut_replay: what a terminal answers when torgen's frame is cut short by a signal.
//
//   cut_replay SETUP FRAME TAIL OUT
//
// For every length n from 0 to the size of FRAME, it writes to the terminal it runs
// in the bytes of SETUP, the first n bytes of FRAME, the bytes of TAIL (what a signal
// handler writes when it gives the terminal back in the middle of a frame) and the
// primary device attributes request, and reads the terminal's replies up to the
// attributes reply (the terminal answers in order, so whatever the cut frame made it
// answer comes first). Each cut that was answered with more than that reply is a line
// of OUT: "n: " and the answer, escaped ("\e" for ESC, "\xNN" for other control
// bytes); a cut without the attributes reply within 3 s is "n: no reply". The
// terminal's settings are restored before it ends.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "support/attributes_reply.h"
#include "support/escaped_bytes.h"

namespace {

using torgen::test::escaped;

std::string read_file(const char* path) {
  std::string bytes;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  char buffer[4096];
  ssize_t n = 0;
  while (fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
  if (fd >= 0) close(fd);
  return bytes;
}

bool write_all(int fd, const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

// Where a primary device attributes reply, CSI ? ... c, ends in `bytes`; 0 for none.
std::size_t attributes_end(const std::string& bytes) {
  std::size_t end = 0;
  return torgen::test::find_attributes_reply(bytes, 0, end) == std::string::npos ? 0 : end;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: cut_replay SETUP FRAME TAIL OUT\n");
    return 2;
  }
  const std::string setup = read_file(argv[1]);
  const std::string frame = read_file(argv[2]);
  const std::string tail = read_file(argv[3]) + "\x1b[c";
  const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (tty < 0) return 1;
  termios saved{};
  tcgetattr(tty, &saved);
  termios raw = saved;
  cfmakeraw(&raw);
  tcsetattr(tty, TCSANOW, &raw);
  using Clock = std::chrono::steady_clock;
  std::string report;
  std::string pending;  // replies read past the last attributes reply
  for (std::size_t n = 0; n <= frame.size(); ++n) {
    if (!write_all(tty, setup + frame.substr(0, n) + tail)) break;
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    std::size_t end = 0;
    while ((end = attributes_end(pending)) == 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      pollfd p{tty, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buffer[512];
      const ssize_t got = read(tty, buffer, sizeof buffer);
      if (got <= 0) break;
      pending.append(buffer, static_cast<std::size_t>(got));
    }
    if (end == 0) {
      report += std::to_string(n) + ": no reply\n";
      break;
    }
    const std::string answer = pending.substr(0, pending.rfind("\x1b[?", end - 1));
    if (!answer.empty()) report += std::to_string(n) + ": " + escaped(answer) + "\n";
    pending.erase(0, end);
  }
  tcsetattr(tty, TCSAFLUSH, &saved);
  close(tty);
  const int out = open(argv[4], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0 || !write_all(out, report)) return 1;
  close(out);
  return 0;
}
