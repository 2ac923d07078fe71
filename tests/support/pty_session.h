// PtySession: the built torgen running in a real pty, its output read back through
// VtermScreen. For end-to-end tests.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/vterm_screen.h"

namespace torgen::test {

struct PtyOptions {
  std::vector<std::string> args;          // after argv[0]
  std::vector<std::string> env_extra;     // "NAME=value" added to the environment
  std::string working_directory;          // empty: the test's own
  int rows = 25;
  int columns = 80;
  bool answer_kitty = false;              // answer the keyboard protocol query as kitty does
  int cursor_shape_found = -1;            // DECSCUSR Ps (0..6) the cursor has at start; -1: the emulator's own
  bool answer_cursor_shape = true;        // false: DECRQSS goes unanswered, as on a terminal without it
  bool answer_attributes = true;          // false: the emulator's primary device attributes reply is held
                                          // back (the test sends replies of its own, late)
  long long file_size_limit = -1;         // RLIMIT_FSIZE in bytes for the child; -1: as inherited
  // The graphics the terminal claims, with its cell size in pixels: kitty answers
  // the kitty graphics query with OK, sixel adds attribute 4 to the device
  // attributes; both answer CSI 16 t. The images themselves are not shown (the
  // emulator drops them); tests read them from raw_output().
  enum class Graphics : std::uint8_t { kNone, kKitty, kSixel };
  Graphics graphics = Graphics::kNone;
  int cell_width = 10;
  int cell_height = 20;
  // Typed into the pty before the program starts, while the pty is still in its
  // normal (canonical) mode; the program starts once the pty has echoed it (so it
  // must hold a key that echoes).
  std::string typed_before_start;
  // The terminal's character set is ISO 8859-1, not UTF-8 (VtermScreen's `latin1`).
  bool latin1 = false;
  // Further replies: each query the program writes (the bytes as written) is answered
  // at once with its reply, before anything the emulator answers to what follows.
  std::vector<std::pair<std::string, std::string>> replies;
  // The terminal tells its foreground's and background's colours (OSC 10 and 11), as
  // 0xRRGGBB; -1: it does not answer.
  long long foreground = -1;
  long long background = -1;
};

// Sets the file size limit (RLIMIT_FSIZE, bytes) of the calling process, a child
// before it execs; -1 leaves it as it is. False when the limit cannot be set.
bool limit_file_size(long long bytes);

class PtySession {
 public:
  explicit PtySession(std::string program, PtyOptions options = {});
  ~PtySession();  // kills the child if it still runs
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Sends bytes as if typed.
  void send(std::string_view bytes);
  // Reads output into the screen until `done(screen)` holds or the timeout passes;
  // returns whether it held.
  bool wait_until(const std::function<bool(const VtermScreen&)>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // wait_until the screen text contains `needle`.
  bool wait_for_text(std::string_view needle, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Reads until output has been quiet for `quiet`.
  void settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(100));
  // Waits for the child to end; its exit status (or 128 + signal), -1 on timeout.
  int wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // After wait_exit: the signal that ended the child, or 0 when it exited.
  int term_signal() const { return term_signal_; }
  // TIOCSWINSZ (with the window's pixel size, 0 for none) and SIGWINCH.
  void resize(int rows, int columns, int x_pixels = 0, int y_pixels = 0);
  // From now on the cell size query is answered with this cell (a font zoom).
  void set_cell_size(int width, int height);
  void signal(int signo);              // to the child
  pid_t pid() const { return pid_; }
  int master_fd() const { return master_; }

  const VtermScreen& screen() const { return screen_; }
  const std::string& raw_output() const { return raw_; }  // everything the child wrote
  // `stty -a`-like snapshot of the pty's termios, taken from the master side.
  std::string termios_snapshot() const;

 private:
  void pump(std::chrono::milliseconds wait);
  // The output without kitty graphics (APC) and sixel (DCS ... q) strings, which the
  // emulator cannot show; a string may run across chunks.
  std::string without_images(std::string_view chunk);
  pid_t pid_ = -1;
  int master_ = -1;
  int status_ = -1;
  int term_signal_ = 0;
  bool exited_ = false;
  bool answer_kitty_ = false;
  bool answer_cursor_shape_ = true;
  bool answer_attributes_ = true;
  PtyOptions::Graphics graphics_ = PtyOptions::Graphics::kNone;
  std::vector<std::pair<std::string, std::string>> answers_;  // query, the reply given at once
  std::string raw_;
  int image_state_ = 0;        // without_images: 0 text, 1 after ESC, 2/3 in APC, 4/5 in DCS (odd: after ESC)
  std::string image_string_;  // the DCS or APC string so far
  VtermScreen screen_;
};

}  // namespace torgen::test
