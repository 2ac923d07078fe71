// reply_dump: writes torgen's start-up queries to the terminal it runs in and writes
// the terminal's raw replies to the file named by its argument, escaped one reply a
// line ("\e" for ESC, "\xNN" for other control bytes), so that a test, or a person, can
// see what a real terminal answers.
//
// The queries, in this order, with the primary device attributes request last (a
// terminal answers that one, and in order, so its reply ends the wait):
//   ESC _ G i=1,s=1,v=1,a=q,t=d,f=24;AAAA ESC \   kitty graphics
//   CSI 16 t, CSI 14 t                            cell and text area sizes in pixels
//   CSI ? u                                       the kitty keyboard protocol's flags
//   CSI > q                                       XTVERSION: name and version
//   CSI > c                                       secondary device attributes
//   OSC 4 ; 7 ; ? ESC \                           colour 7
//   CSI c                                         primary device attributes
// After the primary device attributes reply, or without one after 3 seconds, it waits
// 300 ms more for late replies. The terminal's settings are restored before it ends.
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

constexpr char kQueries[] =
    "\x1b_Gi=1,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
    "\x1b[16t\x1b[14t\x1b[?u\x1b[>q\x1b[>c\x1b]4;7;?\x1b\\\x1b[c";

// Whether `bytes` holds a primary device attributes reply, CSI ? ... c.
bool has_primary_attributes(const std::string& bytes) {
  std::size_t end = 0;
  return torgen::test::find_attributes_reply(bytes, 0, end) != std::string::npos;
}

// The replies escaped, a new line before each ESC that starts one.
std::string escaped_lines(const std::string& bytes) {
  std::string out;
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    if (bytes[k] == '\x1b' && !out.empty() && !(k + 1 < bytes.size() && bytes[k + 1] == '\\')) out += '\n';
    torgen::test::append_escaped(out, bytes[k]);
  }
  return out + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: reply_dump FILE\n");
    return 2;
  }
  const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (tty < 0) return 1;
  termios saved{};
  tcgetattr(tty, &saved);
  termios raw = saved;
  cfmakeraw(&raw);
  tcsetattr(tty, TCSANOW, &raw);
  [[maybe_unused]] const ssize_t written = write(tty, kQueries, sizeof kQueries - 1);

  using Clock = std::chrono::steady_clock;
  std::string replies;
  auto deadline = Clock::now() + std::chrono::seconds(3);
  bool ended = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{tty, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(tty, buffer, sizeof buffer);
    if (n <= 0) break;
    replies.append(buffer, static_cast<std::size_t>(n));
    if (!ended && has_primary_attributes(replies)) {
      ended = true;
      deadline = Clock::now() + std::chrono::milliseconds(300);
    }
  }
  tcsetattr(tty, TCSAFLUSH, &saved);
  close(tty);
  FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 1;
  const std::string text = escaped_lines(replies);
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
  return 0;
}
