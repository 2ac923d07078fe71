// RealTerminal: xterm or kitty started on the test's display, driven through the
// shell script it runs and through real keys, and captured cell by cell.
#include "realterm/real_terminal.h"

#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <algorithm>
#include <vector>

#include "support/process_sweep.h"

namespace torgen::realterm {

namespace {

// The constructor starts the terminal and waits until the script in it says it is ready. From then
// on command() sends the script one line at a time through one fifo, and answer() reads its
// replies, line by line, from another. Replies carry no mark of the command they belong to, so
// they match by order alone: the reply to start_torgen() is left for wait_torgen_end(), and a
// print() or replies() between the two could take it instead. Larger data passes as files in the
// shared directory. Captures of the grid rest on the cell size and origin that measure_cells()
// finds.
constexpr auto kStartTimeout = 30s;
// The variable that marks the processes of one terminal: its title.
constexpr const char* kMarker = "TORGEN_REALTERM_TERMINAL";

// A file that does not exist reads as empty, which lets callers poll for one that is still to be
// written.
std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The bounding box of the pixels where two captures differ, from the top left quarter
// (first) or the bottom right quarter of the window; false when they do not differ.
bool changed_box(const Image& before, const Image& after, bool top_left, int* x0, int* y0, int* x1, int* y1) {
  // Both captures are read at the same coordinates, so they must be of one size. Splitting the
  // window keeps the two marked corner cells of measure_cells() in separate boxes.
  const int xs = top_left ? 0 : after.width / 2;
  const int xe = top_left ? after.width / 2 : after.width;
  const int ys = top_left ? 0 : after.height / 2;
  const int ye = top_left ? after.height / 2 : after.height;
  *x0 = after.width;
  *y0 = after.height;
  *x1 = -1;
  *y1 = -1;
  for (int y = ys; y < ye; ++y) {
    for (int x = xs; x < xe; ++x) {
      if (before.at(x, y) == after.at(x, y)) continue;
      *x0 = std::min(*x0, x);
      *y0 = std::min(*y0, y);
      *x1 = std::max(*x1, x);
      *y1 = std::max(*y1, y);
    }
  }
  // x1 starts at -1, so one differing pixel is enough to make it 0 or more. With none, the box
  // stays inside out and must not be used.
  return *x1 >= 0;
}

}  // namespace

RealTerminal::RealTerminal(DisplayServer& x, TerminalKind kind, Theme theme, std::string directory)
    : x_(x), kind_(kind), theme_(theme), directory_(std::move(directory)) {
  const std::string commands = directory_ + "/commands";
  const std::string acks = directory_ + "/acks";
  // mkfifo fails on a name that exists, so each terminal needs a directory without these two
  // fifos.
  if (mkfifo(commands.c_str(), 0600) != 0 || mkfifo(acks.c_str(), 0600) != 0)
    throw std::runtime_error("mkfifo failed in " + directory_);
  // Opened here for good, so that the shell's own opens never wait and neither
  // fifo ever reaches its end while the terminal runs.
  acks_ = open(acks.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // A fifo opened only for writing waits for a reader, so this has to follow the non-blocking open
  // of the reading end above.
  acks_keep_ = open(acks.c_str(), O_WRONLY | O_CLOEXEC);
  // Open for both directions, a fifo on Linux waits for no other side, and the shell sees no end
  // of file between two commands.
  commands_ = open(commands.c_str(), O_RDWR | O_CLOEXEC);
  const std::string kitty_config = directory_ + "/kitty-config";
  mkdir(kitty_config.c_str(), 0700);
  // A home of the terminal's own: no settings of the user's, nothing left behind.
  const std::string home = directory_ + "/home";
  mkdir(home.c_str(), 0700);
  const std::string runtime = directory_ + "/runtime";
  mkdir(runtime.c_str(), 0700);

  static int serial = 0;
  // The process id and the count keep titles apart between test processes and within one. The
  // title finds the window, and it also marks the processes that the destructor ends.
  title_ = "torgen-realterm-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
  const std::string& title = title_;
  const std::string shell = std::string(TORGEN_SOURCE_DIR) + "/tests/realterm/terminal_shell.sh";
  std::vector<std::string> args = terminal_command(kind, theme, title, shell, directory_);
  pid_ = fork();
  if (pid_ == 0) {
    // The terminal leads a process group of its own, so the destructor can signal the whole group
    // without hitting the test itself.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // ends with the test, however the test ends
    for (const char* name : {"TMUX", "STY", "TERM_PROGRAM", "KITTY_WINDOW_ID", "KITTY_PID", "WAYLAND_DISPLAY",
                             "DISPLAY", "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS", "SESSION_MANAGER",
                             "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TMUX_TMPDIR", "SCREENDIR"})
      unsetenv(name);
    // LC_ALL outranks LANG and the other LC_ variables, so the locale of whoever runs the tests
    // does not decide the terminal's encoding.
    setenv("LC_ALL", kTerminalLocale, 1);
    setenv("LANG", kTerminalLocale, 1);
    unsetenv("LANGUAGE");
    // Marks every process started from here, also those that leave the terminal's
    // process group and session (tmux's server, screen's SCREEN).
    setenv(kMarker, title.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    // Mesa's shader cache (kitty's and alacritty's OpenGL) goes to XDG_CACHE_HOME, or
    // else to the passwd entry's home, whatever HOME says.
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    // The sockets of tmux and screen go below the test's directory, so their servers are not
    // shared with sessions the user has running.
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("TMUX_TMPDIR", runtime.c_str(), 1);
    setenv("SCREENDIR", (runtime + "/screen").c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);  // GTK: no accessibility bus to look for
    // This comes after the unsetenv loop, so a variable the display server supplies is kept even
    // if its name is in that list.
    for (const auto& [name, value] : x.environment()) setenv(name.c_str(), value.c_str(), 1);
    setenv("TORGEN", TORGEN_BINARY, 1);
    // The screen model's pictures are in the PC's look; the terminal's own colours,
    // torgen's default, are tested without it (own_colours_test.cpp).
    setenv("TORGEN_COLORS", "pc", 1);
    // The same row count is compared with stty.size once the shell is ready.
    setenv("TERMINAL_ROWS", std::to_string(terminal_info(kind).window_rows).c_str(), 1);
    setenv("REPLY_DUMP", TORGEN_REPLY_DUMP, 1);
    setenv("KITTY_CONFIG_DIRECTORY", kitty_config.c_str(), 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);  // kitty's OpenGL through mesa's llvmpipe
    setenv("LP_NUM_THREADS", "2", 1);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    // The terminal's error output is kept because the constructor quotes it when the shell does
    // not start.
    const int log = open((directory_ + "/terminal.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(log, 2);
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay unchanged until execvp.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // _exit skips the exit handlers and the buffered output copied from the test process. The
    // parent learns of a failed exec only because no "ready" arrives.
    _exit(127);
  }
  // A timeout gives nullopt, which also compares unequal to "ready", so silence and a wrong first
  // line fail alike.
  const std::optional<std::string> ready = answer(kStartTimeout);
  if (ready != "ready")
    throw std::runtime_error(std::string(terminal_name(kind)) + " did not start its shell: " +
                             read_whole(directory_ + "/terminal.log"));
  window_ = x_.wait_for_window(titled(kind) ? title : "", kStartTimeout);
  if (window_ == 0) throw std::runtime_error(std::string(terminal_name(kind)) + " shows no window");
  const int rows = info().window_rows;
  if (file("stty.size") != std::to_string(rows) + " 80\n")
    throw std::runtime_error(std::string(terminal_name(kind)) + " is not 80 x " + std::to_string(rows) +
                             ": its size is " + file("stty.size"));
  x_.focus(window_);
  measure_cells();
}

// Finds the grid by painting its two opposite corner cells and looking at which pixels change. It
// needs a window that already has 80 columns and at least 25 rows.
void RealTerminal::measure_cells() {
  int width = 0;
  int height = 0;
  x_.size(window_, &width, &height);
  // The top left and the bottom right cell of the 80 x 25 painted red, the rest as the
  // terminal's background: where they differ from the blank screen are the two cells.
  print("\x1b[?25l\x1b[H\x1b[2J");
  cell_width_ = 0;
  // The grid is still unknown here, so the whole window is captured; settled() would need the cell
  // size.
  Image blank = settled_window();
  print("\x1b[41m \x1b[25;80H \x1b[m");
  // Starting from the blank image makes the first check fail, so the loop takes at least one fresh
  // capture.
  Image marked = blank;
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0, u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  while (!(changed_box(blank, marked, true, &x0, &y0, &x1, &y1) &&
           changed_box(blank, marked, false, &u0, &v0, &u1, &v1))) {
    if (std::chrono::steady_clock::now() >= deadline)
      throw std::runtime_error(std::string(terminal_name(kind_)) + " shows no coloured cells");
    std::this_thread::sleep_for(40ms);
    marked = x_.capture(window_, 0, 0, width, height);
  }
  // The loop may have ended on a half-drawn cell, so both boxes are taken again from a picture
  // that has come to rest.
  marked = settled_window();
  changed_box(blank, marked, true, &x0, &y0, &x1, &y1);
  changed_box(blank, marked, false, &u0, &v0, &u1, &v1);
  origin_x_ = x0;
  origin_y_ = y0;
  // The box includes its last pixel, hence the 1: from x0 = 2 to x1 = 9 the cell is 8 wide.
  cell_width_ = x1 - x0 + 1;
  cell_height_ = y1 - y0 + 1;
  // With x0 = 2 and cells 8 wide, the last cell must end at u1 = 641, as 641 + 1 - 2 = 640 = 80 *
  // 8. Any gap between cells, or a corner cell of another size, fails here and not later as a
  // puzzling picture difference.
  if (u1 + 1 - x0 != 80 * cell_width_ || v1 + 1 - y0 != 25 * cell_height_ || u1 - u0 + 1 != cell_width_ ||
      v1 - v0 + 1 != cell_height_)
    throw std::runtime_error(std::string(terminal_name(kind_)) + ": the cells are not a grid of 80 x 25 from (" +
                             std::to_string(x0) + ", " + std::to_string(y0) + "): the first cell is " +
                             std::to_string(cell_width_) + " x " + std::to_string(cell_height_) +
                             ", the last ends at (" + std::to_string(u1) + ", " + std::to_string(v1) + ")");
  print("\x1b[H\x1b[2J\x1b[?25h");
  settled();
}

// Paints the first cell in a background colour and reads it back. The index is appended to the 4
// of the escape sequence, so it must be one digit from 0 to 7. What was on the screen is lost.
std::uint32_t RealTerminal::colour(int index) {
  print("\x1b[?25l\x1b[H\x1b[2J\x1b[4" + std::to_string(index) + "m \x1b[m");
  const Image seen = settled();
  print("\x1b[H\x1b[2J\x1b[?25h");
  settled();
  // The middle of the cell is read, away from its edges.
  return seen.at(cell_width_ / 2, cell_height_ / 2);
}

// The window counts as settled when two captures 150 ms apart are equal. After 200 rounds, 30 s of
// waiting, the last capture is returned although it was still changing, with no error.
Image RealTerminal::settled_window() {
  Image last = capture_window();
  for (int i = 0; i < 200; ++i) {
    std::this_thread::sleep_for(150ms);
    Image next = capture_window();
    if (next == last) return next;
    last = std::move(next);
  }
  return last;
}

RealTerminal::~RealTerminal() {
  if (pid_ > 0) {
    kill(-pid_, SIGTERM);
    int status = 0;
    // Up to 100 waits of 20 ms give the terminal 2 s to end by itself.
    for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(20ms);
    // A result of 0 means it is still running. If the loop above has already reaped it, waitpid
    // gives -1 and the SIGKILL is skipped.
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    // What left the terminal's group: tmux's server or SCREEN and what runs in them.
    test::end_processes_marked(kMarker, title_);
  }
  if (acks_ >= 0) close(acks_);
  if (acks_keep_ >= 0) close(acks_keep_);
  if (commands_ >= 0) close(commands_);
}

// Only the 80 x 25 cells are taken: padding around them and rows below the 25th are left out. The
// constructor must have measured the cells first.
Image RealTerminal::capture() {
  return x_.capture(window_, origin_x_, origin_y_, 80 * cell_width_, 25 * cell_height_);
}

Image RealTerminal::capture_window() {
  int width = 0;
  int height = 0;
  x_.size(window_, &width, &height);
  return x_.capture(window_, 0, 0, width, height);
}

void RealTerminal::resize(int columns, int rows) { x_.resize(window_, columns * cell_width_, rows * cell_height_); }

// Asks the kernel through the tty's name, not the shell, so it also works while a program runs in
// the terminal. O_NOCTTY keeps the tty from becoming the test's controlling terminal.
RealTerminal::WindowSize RealTerminal::window_size() const {
  const std::string tty = file("tty.name");
  const int fd = open(tty.substr(0, tty.find('\n')).c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open the terminal's tty " + tty);
  winsize size{};
  const int got = ioctl(fd, TIOCGWINSZ, &size);
  close(fd);
  if (got != 0) throw std::runtime_error("TIOCGWINSZ failed on " + tty);
  return {size.ws_row, size.ws_col, size.ws_xpixel, size.ws_ypixel};
}

// Bytes written to the tty reach the terminal as if a program in it had printed them. Unlike
// print(), nothing confirms that they were drawn.
void RealTerminal::write_tty(std::string_view bytes) const {
  const std::string tty = file("tty.name");
  const int fd = open(tty.substr(0, tty.find('\n')).c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open the terminal's tty " + tty);
  const ssize_t put = write(fd, bytes.data(), bytes.size());
  close(fd);
  if (put != static_cast<ssize_t>(bytes.size())) throw std::runtime_error("writing to the terminal's tty failed");
}

void RealTerminal::change_font_size() {
  const FontChange* change = font_change(kind_);
  if (change == nullptr) throw std::logic_error(std::string(terminal_name(kind_)) + ": no way to another font size");
  const WindowSize before = window_size();
  // Zero columns would divide by zero below, and a zero width would give a cell width of 0.
  if (before.columns == 0 || before.width == 0) throw std::runtime_error("the terminal gives no pixel size");
  if (change->escape.empty()) {
    press(XK_equal, kControl | kShift);
  } else {
    write_tty(change->escape);
  }
  // Until the terminal's cell is another.
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  WindowSize now = before;
  // Compares whole pixels per cell: 640 / 80 = 8 becomes 9 if the window stays 640 wide and now
  // holds 71 columns. This works whether the terminal keeps its window or its grid.
  while (now.width / now.columns == before.width / before.columns &&
         now.height / now.rows == before.height / before.rows) {
    if (std::chrono::steady_clock::now() >= deadline)
      throw std::runtime_error(std::string(terminal_name(kind_)) + " keeps its font size");
    std::this_thread::sleep_for(20ms);
    now = window_size();
  }
  // resize() multiplies by these, so they must be set before it is called. The origin stays as
  // measure_cells() found it.
  cell_width_ = now.width / now.columns;
  cell_height_ = now.height / now.rows;
  const int rows = info().window_rows;
  if (!change->keeps_grid) resize(80, rows);
  // The deadline is the one set before the first loop, so both waits share its 30 s.
  while (now.columns != 80 || now.rows != rows) {
    if (std::chrono::steady_clock::now() >= deadline)
      throw std::runtime_error(std::string(terminal_name(kind_)) + " is not 80 x " + std::to_string(rows) +
                               " in its new font size: " + std::to_string(now.columns) + " x " +
                               std::to_string(now.rows));
    std::this_thread::sleep_for(20ms);
    now = window_size();
  }
}

// The condition is tried at least once, even with a timeout of zero. The image returned is the one
// it last judged, and *held tells whether it was met.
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
  // tmux and screen draw on the terminal outside in their own time, the cursor last:
  // on a busy machine that can be more than 150 ms after the text.
  const auto quiet = kind_ == TerminalKind::kTmux || kind_ == TerminalKind::kScreen ? 500ms : 150ms;
  Image last = capture();
  // At most 200 rounds: 30 s of waiting, or 100 s for tmux and screen. After that the last capture
  // is returned as it is.
  for (int i = 0; i < 200; ++i) {
    std::this_thread::sleep_for(quiet);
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

// One read can bring several lines or part of one, so the bytes are gathered in pending_. From
// "printed\nran 0\n" this call returns "printed" and leaves "ran 0\n" for the next. Buffered lines
// are looked for before the clock, so they are returned even with no time left.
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
    // A timeout or an interrupting signal leads back to the top, where the time left is worked out
    // anew.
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
    // The bytes go through a file because commands end at a newline, which the bytes may contain.
    // The inner block closes the file, and so flushes it, before the shell is told to print it.
    std::ofstream out(directory_ + "/" + name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  command("print " + name);
  if (answer(kStartTimeout) != "printed") throw std::runtime_error("the terminal's shell did not print");
}

void RealTerminal::start_torgen(std::string_view program) {
  // Removes the number of an earlier run, which torgen_pid() would otherwise return at once.
  unlink((directory_ + "/torgen.pid").c_str());
  // Does not wait: the reply comes when the program ends and is read by wait_torgen_end().
  command(program.empty() ? std::string("run") : "run " + std::string(program));
}

std::string RealTerminal::replies() {
  command("replies");
  if (answer(kStartTimeout) != "replied") throw std::runtime_error("the terminal's shell did not ask");
  return file("replies");
}

std::optional<int> RealTerminal::wait_torgen_end(std::chrono::milliseconds timeout) {
  const std::optional<std::string> line = answer(timeout);
  // nullopt stands for a timeout and for any other reply, which is then used up. From "ran 0" the
  // number after the first four characters is returned.
  if (!line || line->rfind("ran ", 0) != 0) return std::nullopt;
  return std::stoi(line->substr(4));
}

pid_t RealTerminal::torgen_pid() {
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  for (;;) {
    const std::string text = file("torgen.pid");
    // The newline shows that the number was written in full; without this check "12" could be read
    // from an unfinished "1234".
    if (!text.empty() && text.back() == '\n') return static_cast<pid_t>(std::stol(text));
    if (std::chrono::steady_clock::now() >= deadline) throw std::runtime_error("torgen did not start");
    std::this_thread::sleep_for(10ms);
  }
}

std::string RealTerminal::file(std::string_view name) const { return read_whole(directory_ + "/" + std::string(name)); }

}  // namespace torgen::realterm
