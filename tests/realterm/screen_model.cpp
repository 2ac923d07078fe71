// The screen model for the tests on real terminals: the flow over a FakeConsole, its
// screen as characters or as scaled pixels, and capture comparisons.
#include "realterm/screen_model.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "flow/flow.h"
#include "quiz/quiz.h"
#include "screen/hook.h"
#include "support/fake_console.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"
#include "terminal/renderer.h"

namespace torgen::realterm {

namespace {

// Thrown out of the flow when the steps are used up and the program waits.
struct StepsUsedUp {};

// Whether the cell at (row, column), 1-based, of two captures is the same.
bool same_cell(const Image& a, const Image& b, int w, int h, int row, int column) {
  // Rows and columns count from 1, pixels from 0: with 10 x 19 pixel cells, cell (2, 3) covers x
  // 20 to 29 and y 19 to 37.
  for (int y = (row - 1) * h; y < row * h; ++y)
    for (int x = (column - 1) * w; x < column * w; ++x)
      if (a.at(x, y) != b.at(x, y)) return false;
  return true;
}

// Without a `skip`, no cell is left out of a comparison.
bool skipped(std::optional<std::pair<int, int>> skip, int row, int column) {
  return skip && skip->first == row && skip->second == column;
}

}  // namespace

// Plays the flow from its start on every call, in a fresh directory, so a caller gets the screen
// after k steps by passing the first k. The working directory belongs to the whole process, so
// nothing else may depend on it during a run.
ModelScreen run_model(const std::vector<UserStep>& steps) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::string pattern = ::torgen::test::temp_template("torgen-model");
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  std::filesystem::current_path(pattern);

  ModelScreen model;
  KeyWatcher watcher;
  test::FakeConsole console;
  std::deque<UserStep> left(steps.begin(), steps.end());
  // Hands over one step for each idle call. Once the steps are used up, it throws only when the
  // key queue is empty too, so the last step's keys are still read. The state is passed to the
  // flow by reference and so outlives the throw.
  console.on_idle = [&] {
    if (!left.empty()) {
      const UserStep step = left.front();
      left.pop_front();
      // The break is requested before the step's own keys are queued; `paused_first` plays no part
      // in the model.
      if (step.ctrl_break) watcher.request_break();
      for (const char c : step.keys) console.type(KeyEvent::character(static_cast<std::uint8_t>(c)));
      return;
    }
    if (console.queued_keys() == 0) throw StepsUsedUp{};
  };
  static char program[] = "torgen";
  static char* arguments[] = {program, nullptr};
  static char* environment[] = {nullptr};
  try {
    run_flow(console, model.state, watcher, arguments, environment);
    // Reached only when the flow returns by itself, not when the steps ran out while it waited.
    model.ended = true;
  } catch (const StepsUsedUp&) {
  }
  model.output = console.output + console.error_output;  // standard error comes last
  // Back to the old directory first, so that the process does not stand in the one being removed.
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(pattern);
  return model;
}

namespace {

// Whether another open file holds an exclusive flock on the file at `path`.
bool locked(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open from waiting, as it would on a FIFO without a writer. A file that
  // cannot be opened counts as not locked.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  // A shared lock is refused only while someone holds an exclusive one, so other shared holders do
  // not count. If the lock is granted here, the close gives it up again at once.
  const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

// A copy of the set `from` at `to`, with its times: a file's bytes, or a directory or
// FIFO of its own.
void copy_set(const std::filesystem::path& from, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  struct stat info {};
  if (lstat(from.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + from.string());
  if (S_ISDIR(info.st_mode)) {
    // Only the directory itself is made; what it contains is not copied.
    fs::create_directory(to);
  } else if (S_ISFIFO(info.st_mode)) {
    if (mkfifo(to.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  } else {
    fs::copy_file(from, to);
  }
  // Set last, since creating and filling the copy gives it new times.
  const timespec times[2] = {info.st_atim, info.st_mtim};
  utimensat(AT_FDCWD, to.c_str(), times, 0);
}

}  // namespace

// Plays the steps on copies of the directory's .DAT entries, so the run does not write to the
// originals. The working directory and XDG_STATE_HOME are changed for the whole process and put
// back at the end. Of each step only the keys count here.
ScreenState run_nivor_model(const std::string& directory, const std::vector<std::string>& args,
                            const std::vector<UserStep>& steps) {
  namespace fs = std::filesystem;
  const fs::path previous = fs::current_path();
  std::string pattern = ::torgen::test::temp_template("nivor-model");
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // A set that another program keeps locked is kept locked in the copy too, for the
  // time of the run.
  std::vector<int> locks;
  for (const auto& entry : fs::directory_iterator(directory)) {
    if (entry.path().extension() != ".DAT") continue;
    const fs::path copy = fs::path(pattern) / entry.path().filename();
    copy_set(entry.path(), copy);
    if (entry.is_regular_file() && locked(entry.path())) {
      // An flock belongs to the open file, not to the process, so the round meets this lock when
      // it opens the copy anew, though it runs in the same process. The descriptor has to stay
      // open until the round is over.
      locks.push_back(open(copy.c_str(), O_RDONLY | O_CLOEXEC));
      if (locks.back() < 0 || flock(locks.back(), LOCK_EX) != 0) throw std::runtime_error("cannot lock " + copy.string());
    }
  }
  fs::current_path(pattern);
  // A study's state of its own for each run of the model, gone with the copy.
  const char* old_state = getenv("XDG_STATE_HOME");
  // Copied, because setenv may invalidate the pointer from getenv. A variable that was unset is
  // told apart from an empty one, and is unset again afterwards.
  const std::optional<std::string> kept_state = old_state ? std::optional<std::string>(old_state) : std::nullopt;
  setenv("XDG_STATE_HOME", (fs::path(pattern) / "state").c_str(), 1);
  ScreenState state;
  KeyWatcher watcher;
  test::FakeConsole console;
  std::deque<UserStep> left(steps.begin(), steps.end());
  console.on_idle = [&] {
    if (!left.empty()) {
      for (const char c : left.front().keys) console.type(KeyEvent::character(static_cast<std::uint8_t>(c)));
      left.pop_front();
      return;
    }
    if (console.queued_keys() == 0) throw StepsUsedUp{};
  };
  std::vector<std::string> text = {"nivor"};
  text.insert(text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of `text`, which must not change from here on. The closing
  // null is not counted: one argument gives a count of 2 and three entries in `argv`.
  for (std::string& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  quiz::Options options = quiz::parse_options(static_cast<int>(text.size()), argv.data());
  try {
    std::optional<quiz::SetQuestions> named;
    // When prepare_round returns true no round is run, and the state returned is the initial one.
    if (!quiz::prepare_round(options, named)) quiz::run_round(console, state, watcher, options, named);
  } catch (const StepsUsedUp&) {
  }
  for (const int fd : locks) close(fd);
  kept_state ? setenv("XDG_STATE_HOME", kept_state->c_str(), 1) : unsetenv("XDG_STATE_HOME");
  fs::current_path(previous);
  fs::remove_all(pattern);
  return state;
}

// Draws the state with the renderer into a virtual terminal and writes the resulting cells out
// again as plain text with colours. The cursor is hidden first, so it does not appear in a capture
// of the picture; the caller has to show it again.
std::string character_picture_bytes(const ScreenState& state) {
  Renderer renderer;
  test::VtermScreen screen;
  screen.feed(renderer.frame(state));
  std::string out = "\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
  for (int row = 1; row <= 25; ++row) {
    // Each row is addressed by itself, so the picture does not depend on how a terminal wraps
    // after column 80.
    out += "\x1b[" + std::to_string(row) + ";1H";
    // Starts anew in each row, then changes only with the foreground: cells of 7, 7, 15 write two
    // colour sequences, not three.
    int colour = -2;
    for (int column = 1; column <= 80; ++column) {
      const int fg = screen.foreground(row, column);
      if (fg != colour) {
        colour = fg;
        out += fg == 15 ? "\x1b[0;97;40m" : fg == 7 ? "\x1b[0;37;40m" : "\x1b[0m";
      }
      const std::string cell = screen.cell(row, column);
      // An empty cell becomes a blank, or the rest of the row would move left.
      out += cell.empty() ? std::string(" ") : cell;
    }
  }
  return out + "\x1b[0m";
}

// The cell to leave out of comparisons, as the expected pictures have no cursor. A column past the
// right edge, such as 81, counts as column 80; a hidden cursor gives nothing to skip.
std::optional<std::pair<int, int>> cursor_cell(const ScreenState& state) {
  if (!state.cursor_visible) return std::nullopt;
  return std::pair{state.cursor_row, std::min(state.cursor_column, 80)};
}

// An empty result means that the captures match, which is what shows() tests. Otherwise it is a
// map of 25 lines of 80 marks, X for a cell that differs, or a message when the sizes do, since
// pixels can then not be paired.
std::string cell_differences(const Image& expected, const Image& seen, int w, int h,
                             std::optional<std::pair<int, int>> skip) {
  if (expected.width != seen.width || expected.height != seen.height) return "the captures differ in size\n";
  std::string picture;
  bool differ = false;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const bool same = skipped(skip, row, column) || same_cell(expected, seen, w, h, row, column);
      differ |= !same;
      picture += same ? '.' : 'X';
    }
    picture += '\n';
  }
  return differ ? picture : "";
}

// Each pixel takes the plane pixel its position falls on, rounded down, without smoothing. In a
// cell 10 wide, x 0 to 9 take plane columns 0, 0, 1, 2, 3, 4, 4, 5, 6, 7, so columns 0 and 4 are
// doubled.
Image scaled_plane(const ScreenState& state, int w, int h, std::uint32_t ink, std::uint32_t paper) {
  Image out{80 * w, 25 * h, {}};
  out.rgb.resize(static_cast<std::size_t>(out.width * out.height));
  for (int y = 0; y < out.height; ++y) {
    const int row = y / h;
    const int line = (y % h) * 8 / h;
    for (int x = 0; x < out.width; ++x) {
      const int column = x / w;
      const int px = column * 8 + (x % w) * 8 / w;
      out.rgb[static_cast<std::size_t>(y * out.width + x)] = state.pixel(px, row * 8 + line) ? ink : paper;
    }
  }
  return out;
}

std::string first_cell_difference(const Image& expected, const Image& seen, int w, int h,
                                  std::optional<std::pair<int, int>> skip) {
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (skipped(skip, row, column) || same_cell(expected, seen, w, h, row, column)) continue;
      std::ostringstream out;
      out << "cell (" << row << ", " << column << "), expected beside seen:\n";
      // Only pure white and pure black have marks of their own; any other colour, a theme's ink
      // included, shows as a question mark.
      auto shade = [](std::uint32_t rgb) { return rgb == 0xFFFFFF ? '#' : rgb == 0 ? '.' : '?'; };
      for (int y = (row - 1) * h; y < row * h; ++y) {
        for (int x = (column - 1) * w; x < column * w; ++x) out << shade(expected.at(x, y));
        out << "   ";
        for (int x = (column - 1) * w; x < column * w; ++x) out << shade(seen.at(x, y));
        out << '\n';
      }
      return out.str();
    }
  }
  return "";
}

// Keeps the top left part; an image smaller than asked for is not padded.
Image crop(const Image& image, int width, int height) {
  Image out{std::min(width, image.width), std::min(height, image.height), {}};
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) out.rgb.push_back(image.at(x, y));
  return out;
}

// Only exact black passes. An image that does not reach beyond `width` x `height` has nothing
// outside and gives true.
bool black_outside(const Image& image, int width, int height) {
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if ((x >= width || y >= height) && image.at(x, y) != 0) return false;
  return true;
}

// Writes a binary PPM, and only when TORGEN_SCREENSHOTS names a directory. That directory must
// exist already, as opening the file does not create it.
void save_screenshot(const Image& image, const std::string& name) {
  const char* dir = getenv("TORGEN_SCREENSHOTS");
  if (dir == nullptr || *dir == '\0') return;
  std::ofstream out(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
  out << "P6\n" << image.width << ' ' << image.height << "\n255\n";
  for (const std::uint32_t rgb : image.rgb) {
    // Red comes first, from the high byte: 0x123456 is written as 12, 34, 56 in hex.
    const char bytes[3] = {static_cast<char>(rgb >> 16), static_cast<char>(rgb >> 8), static_cast<char>(rgb)};
    out.write(bytes, 3);
  }
}

}  // namespace torgen::realterm
