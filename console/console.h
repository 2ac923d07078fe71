// Console: what torgen expects of its platform's display, keyboard, streams and printer.
//
// The subsystems talk to the platform only through this interface. On Linux it is
// TerminalConsole (terminal/terminal_console.h) for a terminal and for redirected
// streams; tests use FakeConsole (tests/support/fake_console.h).
//
// The console owns the renderer: it sends the screen state to the terminal in
// present(), which it also calls itself whenever it is about to wait for input.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "keyboard/key_event.h"

namespace torgen {

class Console {
 public:
  virtual ~Console() = default;

  // Found once at start: whether standard input / standard output is the terminal.
  virtual bool input_is_console() const = 0;
  virtual bool output_is_console() const = 0;

  // Output side.
  // Brings the terminal up to date with the screen state: one write of the difference.
  virtual void present() = 0;
  // Sounds the bell: on a terminal present(), then BEL at once; redirected output
  // takes the BEL in order with the rest of the plain text it collects.
  virtual void bell() = 0;
  // Writes bytes to standard output as they are: redirected output is collected and
  // written before the console waits; on a terminal and after release() at once.
  virtual void write_plain(std::string_view bytes) = 0;
  // Writes bytes to standard error at once, as they are (after release(): below
  // what the normal screen shows).
  virtual void write_error(std::string_view bytes) = 0;
  // Sends one byte to the printer (printer echo); raises the device errors when
  // there is no printer or it fails.
  virtual void printer_put(std::uint8_t code) = 0;

  // Input side. Keys pass the KeyWatcher first; swallowed keys never arrive here.
  enum class Wait : std::uint8_t {
    kNo,       // take what has arrived and return at once
    kBriefly,  // when nothing is queued: present(), then sleep until input or a
               // signal (a timeout only while a sequence is incomplete); never spins
    kInLine,   // as kBriefly, for a key of a line being typed: the byte after the key
               // may be taken in with it (the line takes every key up to its Enter,
               // the flow the one after that), which tells whether more are waiting
    kForInput, // present(), then sleep until new input or a signal, even with keys
               // queued (a pause, which swallows every new key)
  };
  // Takes in whatever input and signals have arrived (decoding keys, handling
  // resizes and stops), waiting as `wait` says.
  virtual void pump(Wait wait) = 0;
  // Whether a key is queued, after taking in what has arrived (never waits).
  virtual bool key_waiting() = 0;
  // The next queued key after pump(wait), or nothing.
  virtual std::optional<KeyEvent> take_key(Wait wait) = 0;
  // Drops every key typed ahead and not yet taken.
  virtual void discard_typeahead() = 0;
  // Redirected standard input: the next byte, waiting for it, read with no buffering
  // beyond it; kEndOfInput at the end of the input; kInterrupted when a signal (a
  // break request) cut the wait short: the caller polls events and asks again.
  static constexpr int kEndOfInput = -1;
  static constexpr int kInterrupted = -2;
  virtual int read_input_byte() = 0;

  // Gives the terminal back exactly as found (termios, keyboard protocol, main
  // screen, cursor) and restores signal dispositions and mask. Idempotent.
  virtual void release() = 0;
  // As release(), on the way to the hand-off: keys typed ahead and not yet read stay
  // in the terminal for the program that takes over.
  virtual void release_for_handoff() { release(); }
};

}  // namespace torgen
