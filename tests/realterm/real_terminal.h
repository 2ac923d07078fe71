// RealTerminal: a real terminal emulator on the test's own display server (terminals.h
// lists them and how each starts), running tests/realterm/terminal_shell.sh in a
// working directory of its own. The test prints bytes through it, starts the built
// torgen in it, types real keys into its window and captures the 80 x 25 cells it
// shows.
//
// Each terminal gets a fixed font where its own default is not fixed, so that its cell
// size is the same on every run, and otherwise its own settings but for the theme the
// test asks for. Where its 80 x 25 cells stand in the window and how large a cell is
// are measured once it runs: two cells painted in a colour, the top left and the
// bottom right one.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "realterm/display_server.h"
#include "realterm/terminals.h"

namespace torgen::realterm {

using namespace std::chrono_literals;

class RealTerminal {
 public:
  // Starts the terminal in `theme` with its shell in `directory` and waits until it runs.
  RealTerminal(DisplayServer& x, TerminalKind kind, Theme theme, std::string directory);
  // Ends the terminal and whatever runs in it.
  ~RealTerminal();
  RealTerminal(const RealTerminal&) = delete;
  RealTerminal& operator=(const RealTerminal&) = delete;

  TerminalKind kind() const { return kind_; }
  Theme theme() const { return theme_; }
  const TerminalInfo& info() const { return terminal_info(kind_); }
  int cell_width() const { return cell_width_; }
  int cell_height() const { return cell_height_; }
  const std::string& directory() const { return directory_; }

  // The colour the terminal shows for the background colour `index` (SGR 40 + index).
  std::uint32_t colour(int index);

  // The 80 x 25 cells as the terminal shows them now.
  Image capture();
  // The whole window as it shows now, whatever its size.
  Image capture_window();
  // Makes the window `columns` x `rows` cells (the terminal tells the programs in it).
  void resize(int columns, int rows);
  // Changes the font size as a user does (font_change()), also while a program runs,
  // and the window again 80 columns of the row's rows; the cell size is then the new
  // one, as the terminal tells its programs.
  void change_font_size();
  // Captures (the whole window with `whole_window`) until `done` holds for a capture
  // or `timeout` passes; the last capture.
  Image wait_for(const std::function<bool(const Image&)>& done, std::chrono::milliseconds timeout, bool* held,
                 bool whole_window = false);
  // Captures until two captures 150 ms apart (500 ms in tmux and screen) are the
  // same; that capture.
  Image settled();
  // The same for the whole window.
  Image settled_window();

  // Writes `bytes` to the terminal through the shell and waits until they are written.
  void print(std::string_view bytes);
  // Starts torgen (or `command`, words split at blanks) in the foreground of the terminal.
  void start_torgen(std::string_view command = {});
  // Writes torgen's start-up queries (tests/tools/reply_dump.cpp) and returns the
  // terminal's replies, escaped, one a line.
  std::string replies();
  // Waits for torgen to end; its exit status (or 128 + signal), nothing on timeout.
  std::optional<int> wait_torgen_end(std::chrono::milliseconds timeout);
  // torgen's process id, once it has started.
  pid_t torgen_pid();

  // Real keys into the terminal's window.
  void type(std::string_view text) { x_.type_text(text); }
  void press(unsigned long keysym, unsigned modifiers = kNoModifier) { x_.press(keysym, modifiers); }

  // A file in the working directory, "" when missing.
  std::string file(std::string_view name) const;

 private:
  void command(std::string_view line);
  void measure_cells();
  // The terminal's size as its programs get it (TIOCGWINSZ of its tty).
  struct WindowSize {
    int rows = 0, columns = 0, width = 0, height = 0;
  };
  WindowSize window_size() const;
  void write_tty(std::string_view bytes) const;
  std::optional<std::string> answer(std::chrono::milliseconds timeout);

  DisplayServer& x_;
  TerminalKind kind_;
  Theme theme_;
  int origin_x_ = 0;  // where the top left cell starts in the window
  int origin_y_ = 0;
  std::string directory_;
  std::string title_;  // the window's title, also the mark of its processes
  pid_t pid_ = -1;
  WindowId window_ = 0;
  int cell_width_ = 0;
  int cell_height_ = 0;
  int acks_ = -1;        // the answers fifo, read end
  int acks_keep_ = -1;   // held open for writing, so the read end never sees an end
  int commands_ = -1;    // the commands fifo, held open for reading and writing
  std::string pending_;  // answer bytes read but not yet taken
};

}  // namespace torgen::realterm
