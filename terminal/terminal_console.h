// TerminalConsole: the Console on Linux, for a terminal and for redirected streams.
//
// A terminal gets raw mode, the alternate screen, the kitty keyboard protocol where
// the terminal has it, and signal handling that always gives the terminal back as
// found. A standard input or output that is a file or a pipe is read and written as
// plain bytes.
#pragma once

#include <memory>
#include <string_view>

#include "console/console.h"
#include "screen/hook.h"
#include "screen/screen_state.h"

namespace torgen {

// What a program asks of its console beyond what it finds.
struct ConsoleSetup {
  // The program's name, as the notice of a terminal too small gives it.
  std::string_view program = "torgen";
  // Standard output is written as plain bytes even when it is the terminal, which
  // then is never taken over (nivor's round with redirected input, a transcript).
  bool plain_output = false;
};

class TerminalConsole final : public Console {
 public:
  // Detects the console, saves the terminal state and takes the terminal over.
  TerminalConsole(const ScreenState& screen, KeyWatcher& watcher, ConsoleSetup setup = {});
  ~TerminalConsole() override;

  bool input_is_console() const override;
  bool output_is_console() const override;
  void present() override;
  void bell() override;
  void write_plain(std::string_view bytes) override;
  void write_error(std::string_view bytes) override;
  void printer_put(std::uint8_t code) override;
  void pump(Wait wait) override;
  bool key_waiting() override;
  std::optional<KeyEvent> take_key(Wait wait) override;
  void discard_typeahead() override;
  int read_input_byte() override;
  void release() override;
  void release_for_handoff() override;
  // Releases the console of this process that has begun to take over the terminal,
  // if any, also while its constructor is still taking over: for an end that cannot
  // wait for the console's owner (too little memory).
  static void release_active();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace torgen
