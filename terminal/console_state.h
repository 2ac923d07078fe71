// The state of a TerminalConsole, shared by the files that hold its parts; only
// they include it.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "keyboard/key_decoder.h"
#include "terminal/printer.h"
#include "terminal/probe.h"
#include "terminal/renderer.h"
#include "terminal/signals.h"
#include "terminal/terminal_console.h"
#include "terminal/terminal_reply.h"

namespace torgen {

using Clock = std::chrono::steady_clock;

inline constexpr int kMinRows = 25;
inline constexpr int kMinColumns = 80;

// The console's state: what was detected at start, the decoder and the queue of
// keys, the renderer and the size notice, the printer. Its operations are in the
// files of their concerns: terminal_console.cpp (taking the terminal over and giving
// it back, the picture), startup_query.cpp, input_pump.cpp and plain_streams.cpp.
struct TerminalConsole::Impl {
  Impl(const ScreenState& s, KeyWatcher& w, ConsoleSetup setup)
      : screen(s), watcher(w), program(setup.program), plain_output(setup.plain_output) {}

  const ScreenState& screen;
  KeyWatcher& watcher;
  std::string program;        // named by the size notice
  bool plain_output = false;  // standard output is plain bytes even on a terminal
  bool in_console = false;
  bool out_console = false;
  bool input_is_file = false;  // standard input is a regular file: a read never waits
  std::size_t bytes_waiting = 0;  // bytes of redirected input that wait, as last polled
  // A regular file on standard input is read in blocks: the block, and where in it
  // the next byte is (g_shared.input_unread counts the bytes after it).
  std::vector<unsigned char> block;
  std::size_t block_at = 0;
  std::string plain_out;       // redirected output not yet written (see write_plain)
  bool released = false;
  bool input_gone = false;  // the input terminal hung up; it is not polled any more
  int wake_read = -1;
  int wake_write = -1;
  SignalsFound signals;  // what install_signals changed, given back at release

  Renderer renderer;
  KeyDecoder decoder;
  std::vector<HostKey> decoded;  // the decoder's keys, taken in turn with its own vector
  std::deque<KeyEvent> keys;
  Clock::time_point last_feed{};
  Clock::time_point replies_due{};  // until when the decoder awaits replies
  // Bytes the input terminal has that are known to be there (FIONREAD after a poll
  // found it readable): they are read without a poll before each.
  std::size_t tty_waiting = 0;
  bool sizes_asked = false;  // a resize asked for the cell size; decide at the reply
  // The last sleep_for_input slept: the byte that woke it is read without asking how
  // many wait (a typed key comes alone). When the poll answered at once, bytes were
  // waiting already (a paste, the rest of a sequence) and their number is asked.
  bool slept = false;
  // A read in a line filled its two bytes: more may wait, asked once a key is wanted.
  bool more_unknown = false;
  bool kitty_reply = false;  // the keyboard protocol query was answered
  bool attributes_reply = false;
  Probe probe;  // the replies that tell about graphics

  WindowSize window;  // the terminal's size as TIOCGWINSZ last gave it; 0 when unknown
  bool notice_shown = false;
  bool clear_next = false;

  Printer printer;

  // Bytes that were waiting in the terminal when torgen took it, typed while it was
  // still in its normal mode; `early_enter`: that mode turned Enter into a line feed;
  // `early_lines`: it edited lines, and left a zero byte where an end-of-file key was.
  std::size_t early_bytes = 0;
  bool early_enter = false;
  bool early_lines = false;
  // A byte typed before the start with what the normal mode did undone: the line
  // feed it made of Enter is Enter again; false for the zero byte an end-of-file key
  // left, which is no key.
  bool undo_early(char& byte) const {
    if (early_enter && byte == '\n') byte = '\r';
    return !(early_lines && byte == '\0');
  }

  void take_over();
  void query_terminal();
  void release(bool keep_typeahead = false);

  void check_size();
  bool too_small() const {
    return window.rows > 0 && window.columns > 0 && (window.rows < kMinRows || window.columns < kMinColumns);
  }
  void present();
  void pump(Wait wait);
  bool take_in(bool input_ready = false, bool even_with_keys = false, bool in_line = false);
  bool read_available(bool ready = false, bool in_line = false);
  int collect();
  void note_reply(const TerminalReply& reply);
  void use_pixel_support(const PixelSupport& support);
  void reprobe_cell();
  void await_replies();
  int wait_timeout() const;
  void use_character_set();
  std::string take_early_bytes();
  void decode_early_bytes(std::string_view bytes);
  void resolve_timeout();
  void handle_signals();
  void flush_plain();
  void drain_wake();
  bool sleep_for_input(int timeout_ms);
  int read_input_byte();
  int read_file_byte();
};

}  // namespace torgen
