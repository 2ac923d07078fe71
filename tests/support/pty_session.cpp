// PtySession: a program started in a fresh pty (forkpty), its output read back
// through VtermScreen, the emulator's answers to queries written back to it.
// libvterm itself answers DECRQSS for the cursor shape (DCS $ q SP q ST) with
// DCS 1 $ r Ps SP q ST; a session without that answer drops the emulator's DCS
// replies. The session answers the keyboard protocol, kitty graphics and cell size
// queries itself, as the options say, and lists sixel in the emulator's device
// attributes reply for a sixel terminal.
#include "support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "support/attributes_reply.h"

extern char** environ;

namespace torgen::test {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::string_view kKittyQuery = "\x1b[?u";
constexpr std::string_view kKittyAnswer = "\x1b[?0u";
constexpr std::string_view kGraphicsQuery = "\x1b_Gi=1,";
constexpr std::string_view kGraphicsAnswer = "\x1b_Gi=1;OK\x1b\\";
constexpr std::string_view kCellSizeQuery = "\x1b[16t";
constexpr std::string_view kSixelAttributes = "\x1b[?62;4;22c";  // a VT220-class terminal with sixel

// `answer` with its primary device attributes replies (CSI ? ... c) replaced by
// one that lists sixel.
std::string with_sixel_attributes(std::string answer) {
  std::size_t end = 0;
  for (std::size_t at = find_attributes_reply(answer, 0, end); at != std::string::npos;
       at = find_attributes_reply(answer, at + kSixelAttributes.size(), end)) {
    answer.replace(at, end - at, kSixelAttributes);
  }
  return answer;
}

// `answer` without its primary device attributes replies (CSI ? ... c).
std::string without_primary_attributes(std::string answer) {
  std::size_t end = 0;
  for (std::size_t at = find_attributes_reply(answer, 0, end); at != std::string::npos;
       at = find_attributes_reply(answer, at, end)) {
    answer.erase(at, end - at);
  }
  return answer;
}

// Milliseconds left until `deadline`, never negative.
milliseconds left_until(Clock::time_point deadline) {
  return std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(deadline - Clock::now()));
}

// The name part of "NAME=value".
std::string_view env_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// Writes all of `bytes` to `fd`, waiting while the pty is full.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else {
      return;  // the child is gone; nothing more can be delivered
    }
  }
}

// `answer` without its DCS strings (ESC P ... ESC \\).
std::string without_dcs(std::string answer) {
  for (std::size_t at = answer.find("\x1bP"); at != std::string::npos; at = answer.find("\x1bP", at)) {
    const std::size_t end = answer.find("\x1b\\", at + 2);
    answer.erase(at, end == std::string::npos ? std::string::npos : end + 2 - at);
  }
  return answer;
}

// Decodes a wait status: the exit status, or 128 + the signal number.
int decode_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

bool limit_file_size(long long bytes) {
  if (bytes < 0) return true;
  const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

PtySession::PtySession(std::string program, PtyOptions options)
    : answer_kitty_(options.answer_kitty),
      answer_cursor_shape_(options.answer_cursor_shape),
      answer_attributes_(options.answer_attributes),
      graphics_(options.graphics),
      screen_(options.rows, options.columns, options.latin1) {
  if (answer_kitty_) answers_.emplace_back(kKittyQuery, kKittyAnswer);
  if (graphics_ == PtyOptions::Graphics::kKitty) answers_.emplace_back(kGraphicsQuery, kGraphicsAnswer);
  if (graphics_ != PtyOptions::Graphics::kNone) {
    answers_.emplace_back(kCellSizeQuery, "\x1b[6;" + std::to_string(options.cell_height) + ";" +
                                              std::to_string(options.cell_width) + "t");
  }
  answers_.insert(answers_.end(), options.replies.begin(), options.replies.end());
  // OSC 10 / 11 ; rgb:RRRR/GGGG/BBBB ST, each channel in four digits.
  const auto colour_reply = [](int which, long long rgb) {
    char text[64];
    const auto channel = [&](int shift) { return static_cast<unsigned>((rgb >> shift) & 0xFF) * 0x101u; };
    std::snprintf(text, sizeof text, "\x1b]%d;rgb:%04x/%04x/%04x\x1b\\", which, channel(16), channel(8), channel(0));
    return std::string(text);
  };
  if (options.foreground >= 0) answers_.emplace_back("\x1b]10;?\x1b\\", colour_reply(10, options.foreground));
  if (options.background >= 0) answers_.emplace_back("\x1b]11;?\x1b\\", colour_reply(11, options.background));
  if (options.cursor_shape_found >= 0) screen_.feed("\x1b[" + std::to_string(options.cursor_shape_found) + " q");
  // Everything the child needs is built before the fork: after it only async-signal-
  // safe calls are made.
  std::vector<std::string> argv_s{program};
  argv_s.insert(argv_s.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env_s;
  bool term_given = false;
  for (const auto& e : options.env_extra) term_given = term_given || env_name(e) == "TERM";
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const bool overridden = std::any_of(options.env_extra.begin(), options.env_extra.end(),
                                        [&](const std::string& x) { return env_name(x) == env_name(entry); });
    if (!overridden && !(env_name(entry) == "TERM")) env_s.emplace_back(entry);
  }
  if (!term_given) env_s.emplace_back("TERM=xterm-256color");
  env_s.insert(env_s.end(), options.env_extra.begin(), options.env_extra.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string dir = options.working_directory;

  // With keys to type before the start, the child waits for a byte on this pipe.
  int go[2] = {-1, -1};
  const bool hold = !options.typed_before_start.empty();
  if (hold && ::pipe(go) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));

  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(options.rows);
  ws.ws_col = static_cast<unsigned short>(options.columns);
  pid_ = ::forkpty(&master_, nullptr, nullptr, &ws);
  if (pid_ < 0) throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
  if (pid_ == 0) {
    if (hold) {
      ::close(go[1]);
      char byte = 0;
      while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
      }
      ::close(go[0]);
    }
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(126);
    if (!limit_file_size(options.file_size_limit)) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  if (hold) {
    ::close(go[0]);
    // The line discipline has taken the keys in once their echo comes (it echoes a
    // whole write at once, after taking all of it in; an end-of-file key echoes
    // nothing, so the echo of the rest is waited for, and then its quiet).
    write_all(master_, options.typed_before_start);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (raw_.empty() && left_until(deadline).count() > 0) pump(milliseconds(20));
    settle(milliseconds(30));
    [[maybe_unused]] const ssize_t n = ::write(go[1], "g", 1);
    ::close(go[1]);
  }
}

PtySession::~PtySession() {
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (master_ >= 0) ::close(master_);
}

void PtySession::send(std::string_view bytes) { write_all(master_, bytes); }

void PtySession::pump(std::chrono::milliseconds wait) {
  pollfd p{master_, POLLIN, 0};
  const int ready = ::poll(&p, 1, static_cast<int>(wait.count()));
  if (ready <= 0) return;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) {
      // EAGAIN: all read. EIO: the slave side is closed (the child has ended); the
      // sleep keeps callers that poll in a loop from spinning on the hang-up.
      if (n < 0 && errno == EIO) std::this_thread::sleep_for(std::min(wait, milliseconds(10)));
      return;
    }
    const std::string_view chunk(buffer, static_cast<std::size_t>(n));
    // A query may be split over two reads: look again at the last few bytes before.
    const std::size_t before = raw_.size();
    raw_.append(chunk);
    for (const auto& [query, reply] : answers_) {
      const std::size_t from = before >= query.size() - 1 ? before - (query.size() - 1) : 0;
      for (std::size_t at = raw_.find(query, from); at != std::string::npos; at = raw_.find(query, at + 1)) {
        write_all(master_, reply);  // before the emulator answers what follows
      }
    }
    screen_.feed(graphics_ == PtyOptions::Graphics::kNone ? std::string(chunk) : without_images(chunk));
    std::string answer = answer_cursor_shape_ ? screen_.take_output() : without_dcs(screen_.take_output());
    if (graphics_ == PtyOptions::Graphics::kSixel) answer = with_sixel_attributes(answer);
    if (!answer_attributes_) answer = without_primary_attributes(answer);
    if (!answer.empty()) write_all(master_, answer);
  }
}

std::string PtySession::without_images(std::string_view chunk) {
  std::string out;
  for (const char c : chunk) {
    if (image_state_ == 0) {  // text
      if (c == '\x1b') {
        image_state_ = 1;
      } else {
        out += c;
      }
    } else if (image_state_ == 1) {  // after ESC
      if (c == '_' || c == 'P') {
        image_state_ = c == '_' ? 2 : 4;
        image_string_ = std::string("\x1b") + c;
      } else {
        out += '\x1b';
        out += c;
        image_state_ = c == '\x1b' ? 1 : 0;
        if (c == '\x1b') out.pop_back();
      }
    } else {  // in an APC (2) or DCS (4) string; +1 after its ESC
      image_string_ += c;
      const bool after_esc = image_state_ == 3 || image_state_ == 5;
      if (after_esc && c == '\\') {
        // A DCS that is no sixel image (DECRQSS) goes on to the emulator.
        if (image_string_.rfind("\x1bP$q", 0) == 0) out += image_string_;
        image_state_ = 0;
      } else {
        image_state_ = (image_state_ & ~1) + (c == '\x1b' ? 1 : 0);
      }
    }
  }
  return out;
}

bool PtySession::wait_until(const std::function<bool(const VtermScreen&)>& done, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (done(screen_)) return true;
    const milliseconds left = left_until(deadline);
    if (left.count() == 0) return false;
    pump(std::min(left, milliseconds(20)));
  }
}

bool PtySession::wait_for_text(std::string_view needle, std::chrono::milliseconds timeout) {
  return wait_until([needle](const VtermScreen& s) { return s.text().find(needle) != std::string::npos; }, timeout);
}

void PtySession::settle(std::chrono::milliseconds quiet) {
  // Endless output would never settle: give up after a while.
  const auto give_up = Clock::now() + std::max(quiet * 20, milliseconds(10000));
  auto last_output = Clock::now();
  while (Clock::now() - last_output < quiet && Clock::now() < give_up) {
    const std::size_t before = raw_.size();
    pump(std::min(left_until(last_output + quiet), milliseconds(20)));
    if (raw_.size() != before) last_output = Clock::now();
  }
}

int PtySession::wait_exit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!exited_) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exited_ = true;
      status_ = decode_status(status);
      term_signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      break;
    }
    if (r < 0 && errno != EINTR) return -1;
    const milliseconds left = left_until(deadline);
    if (left.count() == 0) return -1;
    pump(std::min(left, milliseconds(20)));  // keeps the child from blocking on a full pty
  }
  // Whatever it wrote last.
  for (std::size_t before = SIZE_MAX; before != raw_.size();) {
    before = raw_.size();
    pump(milliseconds(0));
  }
  return status_;
}

void PtySession::set_cell_size(int width, int height) {
  for (auto& [query, reply] : answers_) {
    if (query == kCellSizeQuery) reply = "\x1b[6;" + std::to_string(height) + ";" + std::to_string(width) + "t";
  }
}

void PtySession::resize(int rows, int columns, int x_pixels, int y_pixels) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(columns);
  ws.ws_xpixel = static_cast<unsigned short>(x_pixels);
  ws.ws_ypixel = static_cast<unsigned short>(y_pixels);
  screen_.resize(rows, columns);
  // The kernel sends SIGWINCH to the pty's foreground process group.
  ::ioctl(master_, TIOCSWINSZ, &ws);
}

void PtySession::signal(int signo) {
  if (pid_ > 0 && !exited_) ::kill(pid_, signo);
}

std::string PtySession::termios_snapshot() const {
  termios t{};
  if (::tcgetattr(master_, &t) != 0) return "tcgetattr failed";
  char head[128];
  std::snprintf(head, sizeof head, "iflag=%o oflag=%o cflag=%o lflag=%o cc=", static_cast<unsigned>(t.c_iflag),
                static_cast<unsigned>(t.c_oflag), static_cast<unsigned>(t.c_cflag), static_cast<unsigned>(t.c_lflag));
  std::string out(head);
  for (std::size_t i = 0; i < NCCS; ++i) {
    char cc[4];
    std::snprintf(cc, sizeof cc, "%02x", static_cast<unsigned>(t.c_cc[i]));
    if (i > 0) out += ' ';
    out += cc;
  }
  return out;
}

}  // namespace torgen::test
