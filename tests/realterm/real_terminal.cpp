// RealTerminal: xterm or kitty started on the test's display, driven through the
// shell script it runs and through real keys, and captured cell by cell.
#include "realterm/real_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace torgen::realterm {

namespace {

// The bitmap font of 10 x 20 pixels with the whole of Unicode's box drawing.
constexpr const char* kXtermFont = "-misc-fixed-medium-r-normal--20-200-75-75-c-100-iso10646-1";
constexpr auto kStartTimeout = 30s;

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The rows of a terminal's window: 25, but one more for xterm as a VT340, which
// paints no sixel image in its last row without scrolling; torgen's screen stands in
// the top 25 rows all the same.
int window_rows(TerminalKind kind) { return kind == TerminalKind::kXtermSixel ? 26 : 25; }

// The command line that starts the terminal titled `title`, running the shell in `directory`.
std::vector<std::string> terminal_command(TerminalKind kind, const std::string& title, const std::string& directory) {
  const std::string shell = std::string(TORGEN_SOURCE_DIR) + "/tests/realterm/terminal_shell.sh";
  if (kind == TerminalKind::kKitty) {
    return {"kitty", "--config", std::string(TORGEN_SOURCE_DIR) + "/tests/realterm/kitty.conf", "--title", title,
            "--class", "torgen-realterm", "--directory", directory, "/bin/sh", shell, directory};
  }
  const std::string geometry = "80x" + std::to_string(window_rows(kind)) + "+0+0";
  std::vector<std::string> args = {"xterm", "-T", title, "-geometry", geometry, "-b", "0", "+sb", "-u8", "-fg",
                                   "white", "-bg", "black", "-fn", kXtermFont,
                                   "-xrm", "XTerm*renderFont: false",
                                   "-xrm", "XTerm*cursorBlink: false",
                                   "-xrm", "XTerm*visualBell: false",
                                   "-xrm", "XTerm*bellIsUrgent: false"};
  if (kind == TerminalKind::kXtermSixel) {
    for (const char* a : {"-ti", "vt340", "-xrm", "XTerm*decTerminalID: vt340", "-xrm", "XTerm*numColorRegisters: 256"})
      args.emplace_back(a);
  } else {
    for (const char* a : {"-ti", "vt100", "-xrm", "XTerm*decTerminalID: vt100"}) args.emplace_back(a);
  }
  for (const char* a : {"-e", "/bin/sh"}) args.emplace_back(a);
  args.push_back(shell);
  args.push_back(directory);
  return args;
}

}  // namespace

const char* terminal_name(TerminalKind kind) {
  switch (kind) {
    case TerminalKind::kXterm: return "xterm";
    case TerminalKind::kXtermSixel: return "xterm-vt340";
    case TerminalKind::kKitty: return "kitty";
  }
  return "?";
}

RealTerminal::RealTerminal(XServer& x, TerminalKind kind, std::string directory)
    : x_(x), kind_(kind), directory_(std::move(directory)) {
  const std::string commands = directory_ + "/commands";
  const std::string acks = directory_ + "/acks";
  if (mkfifo(commands.c_str(), 0600) != 0 || mkfifo(acks.c_str(), 0600) != 0)
    throw std::runtime_error("mkfifo failed in " + directory_);
  // Opened here for good, so that the shell's own opens never wait and neither
  // fifo ever reaches its end while the terminal runs.
  acks_ = open(acks.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  acks_keep_ = open(acks.c_str(), O_WRONLY | O_CLOEXEC);
  commands_ = open(commands.c_str(), O_RDWR | O_CLOEXEC);
  const std::string kitty_config = directory_ + "/kitty-config";
  mkdir(kitty_config.c_str(), 0700);

  static int serial = 0;
  const std::string title = "torgen-realterm-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
  std::vector<std::string> args = terminal_command(kind, title, directory_);
  pid_ = fork();
  if (pid_ == 0) {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // ends with the test, however the test ends
    setenv("DISPLAY", x.name().c_str(), 1);
    setenv("TORGEN", TORGEN_BINARY, 1);
    setenv("KITTY_CONFIG_DIRECTORY", kitty_config.c_str(), 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);  // kitty's OpenGL through mesa's llvmpipe
    setenv("LP_NUM_THREADS", "2", 1);
    for (const char* name : {"TMUX", "STY", "TERM_PROGRAM", "KITTY_WINDOW_ID", "KITTY_PID", "WAYLAND_DISPLAY"})
      unsetenv(name);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    const int log = open((directory_ + "/terminal.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(log, 2);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  const std::optional<std::string> ready = answer(kStartTimeout);
  if (ready != "ready")
    throw std::runtime_error(std::string(terminal_name(kind)) + " did not start its shell: " +
                             read_whole(directory_ + "/terminal.log"));
  window_ = x_.wait_for_window(title, kStartTimeout);
  if (window_ == 0) throw std::runtime_error(std::string(terminal_name(kind)) + " shows no window");
  int width = 0;
  int height = 0;
  x_.size(window_, &width, &height);
  const int rows = window_rows(kind);
  cell_width_ = width / 80;
  cell_height_ = height / rows;
  if (width - 80 * cell_width_ >= cell_width_ / 2 + 2 || height - rows * cell_height_ >= cell_height_ / 2 + 2 ||
      file("stty.size") != std::to_string(rows) + " 80\n")
    throw std::runtime_error(std::string(terminal_name(kind)) + " is not 80 x " + std::to_string(rows) + ": its window is " +
                             std::to_string(width) + " x " + std::to_string(height) + ", its size " + file("stty.size"));
  x_.focus(window_);
}

RealTerminal::~RealTerminal() {
  if (pid_ > 0) {
    kill(-pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(20ms);
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  if (acks_ >= 0) close(acks_);
  if (acks_keep_ >= 0) close(acks_keep_);
  if (commands_ >= 0) close(commands_);
}

Image RealTerminal::capture() { return x_.capture(window_, 80 * cell_width_, 25 * cell_height_); }

Image RealTerminal::capture_window() {
  int width = 0;
  int height = 0;
  x_.size(window_, &width, &height);
  return x_.capture(window_, width, height);
}

void RealTerminal::resize(int columns, int rows) { x_.resize(window_, columns * cell_width_, rows * cell_height_); }

Image RealTerminal::wait_for(const std::function<bool(const Image&)>& done, std::chrono::milliseconds timeout,
                             bool* held, bool whole_window) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    Image image = whole_window ? capture_window() : capture();
    *held = done(image);
    if (*held || std::chrono::steady_clock::now() >= deadline) return image;
    std::this_thread::sleep_for(40ms);
  }
}

Image RealTerminal::settled() {
  Image last = capture();
  for (int i = 0; i < 200; ++i) {
    std::this_thread::sleep_for(150ms);
    Image next = capture();
    if (next == last) return next;
    last = std::move(next);
  }
  return last;
}

void RealTerminal::command(std::string_view line) {
  // One write of a few bytes into a pipe goes in whole.
  const std::string text = std::string(line) + "\n";
  if (write(commands_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    throw std::runtime_error("writing a command failed");
}

std::optional<std::string> RealTerminal::answer(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{acks_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[256];
    const ssize_t n = read(acks_, buffer, sizeof buffer);
    if (n > 0) pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

void RealTerminal::print(std::string_view bytes) {
  static int serial = 0;
  const std::string name = "print-" + std::to_string(++serial);
  {
    std::ofstream out(directory_ + "/" + name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  command("print " + name);
  if (answer(kStartTimeout) != "printed") throw std::runtime_error("the terminal's shell did not print");
}

void RealTerminal::start_torgen(std::string_view program) {
  unlink((directory_ + "/torgen.pid").c_str());
  command(program.empty() ? std::string("run") : "run " + std::string(program));
}

std::optional<int> RealTerminal::wait_torgen_end(std::chrono::milliseconds timeout) {
  const std::optional<std::string> line = answer(timeout);
  if (!line || line->rfind("ran ", 0) != 0) return std::nullopt;
  return std::stoi(line->substr(4));
}

pid_t RealTerminal::torgen_pid() {
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  for (;;) {
    const std::string text = file("torgen.pid");
    if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::stol(text));
    if (std::chrono::steady_clock::now() >= deadline) throw std::runtime_error("torgen did not start");
    std::this_thread::sleep_for(10ms);
  }
}

std::string RealTerminal::file(std::string_view name) const { return read_whole(directory_ + "/" + std::string(name)); }

}  // namespace torgen::realterm
