// RealTerminal: a real terminal emulator (xterm, or kitty with software OpenGL) on the
// test's own display server, running tests/realterm/terminal_shell.sh in a working
// directory of its own. The test prints bytes through it, starts the built torgen in
// it, types real keys into its window and captures the 80 x 25 cells it shows.
//
// Each terminal gets a fixed font so that its cell size is the same on every run:
// xterm the bitmap font 10x20 of xfonts-base (cells of 10 x 20 pixels), kitty DejaVu
// Sans Mono of fonts-dejavu-core at 12 points and 96 dots per inch (cells of 10 x 19)
// with the configuration file tests/realterm/kitty.conf and no configuration of the
// user's. The cell size is the window's size divided by the grid.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "realterm/x_server.h"

namespace torgen::realterm {

using namespace std::chrono_literals;

enum class TerminalKind {
  kXterm,       // xterm as a VT100: neither sixel nor kitty graphics
  kXtermSixel,  // xterm as a VT340: sixel
  kKitty,       // kitty: kitty graphics and the kitty keyboard protocol
};

// How a terminal shows in test names and messages.
const char* terminal_name(TerminalKind kind);

class RealTerminal {
 public:
  // Starts the terminal with its shell in `directory` and waits until it runs.
  RealTerminal(XServer& x, TerminalKind kind, std::string directory);
  // Ends the terminal and whatever runs in it.
  ~RealTerminal();
  RealTerminal(const RealTerminal&) = delete;
  RealTerminal& operator=(const RealTerminal&) = delete;

  TerminalKind kind() const { return kind_; }
  int cell_width() const { return cell_width_; }
  int cell_height() const { return cell_height_; }
  const std::string& directory() const { return directory_; }

  // The 80 x 25 cells as the terminal shows them now.
  Image capture();
  // The whole window as it shows now, whatever its size.
  Image capture_window();
  // Makes the window `columns` x `rows` cells (the terminal tells the programs in it).
  void resize(int columns, int rows);
  // Captures (the whole window with `whole_window`) until `done` holds for a capture
  // or `timeout` passes; the last capture.
  Image wait_for(const std::function<bool(const Image&)>& done, std::chrono::milliseconds timeout, bool* held,
                 bool whole_window = false);
  // Captures until two captures 150 ms apart are the same; that capture.
  Image settled();

  // Writes `bytes` to the terminal through the shell and waits until they are written.
  void print(std::string_view bytes);
  // Starts torgen (or `command`, words split at blanks) in the foreground of the terminal.
  void start_torgen(std::string_view command = {});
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
  std::optional<std::string> answer(std::chrono::milliseconds timeout);

  XServer& x_;
  TerminalKind kind_;
  std::string directory_;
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
