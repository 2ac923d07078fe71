// FakeConsole: a Console for tests. Keys are queued by the test; everything written
// to standard output is recorded; present() counts frames.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "console/console.h"

namespace torgen::test {

class FakeConsole : public Console {
 public:
  // A console on a terminal (both streams the console) unless told otherwise.
  explicit FakeConsole(bool input_console = true, bool output_console = true)
      : input_console_(input_console), output_console_(output_console) {}

  // Keys a test types; each passes the watcher first when one is attached.
  void type(KeyEvent key) { keys_.push_back(key); }
  void type_text(std::string_view text) {
    for (char c : text) type(KeyEvent::character(static_cast<std::uint8_t>(c)));
  }
  // Bytes of redirected standard input.
  void feed_input(std::string_view bytes) { input_ += bytes; }
  // Called whenever the program would wait (pump with Wait::kBriefly and nothing
  // queued, or with Wait::kForInput whatever is queued). A test uses it to type the next keys or to raise requests; when it is
  // unset and no key is queued, the wait throws, so a test never hangs.
  std::function<void()> on_idle;

  // Called at every bell, before it is written (a test looks at the screen then).
  std::function<void()> on_bell;

  std::string output;   // bytes written to standard output (bell, plain text)
  std::string error_output;  // bytes written to standard error
  std::string printer;  // bytes sent to the printer
  int frames = 0;       // present() calls
  int idle_waits = 0;   // waits that found nothing queued
  bool released = false;
  bool printer_fails = false;  // printer_put raises 68 when set

  bool input_is_console() const override { return input_console_; }
  bool output_is_console() const override { return output_console_; }
  void present() override { ++frames; }
  void bell() override {
    present();
    if (on_bell) on_bell();
    output += '\a';
  }
  void write_plain(std::string_view bytes) override { output += bytes; }
  void write_error(std::string_view bytes) override { error_output += bytes; }
  void printer_put(std::uint8_t code) override;
  void pump(Wait wait) override;
  bool key_waiting() override { return !keys_.empty(); }
  std::optional<KeyEvent> take_key(Wait wait) override;
  void discard_typeahead() override { keys_.clear(); }
  int read_input_byte() override;
  void release() override { released = true; }

  std::size_t queued_keys() const { return keys_.size(); }

 private:
  bool input_console_;
  bool output_console_;
  std::deque<KeyEvent> keys_;
  std::string input_;
  std::size_t input_pos_ = 0;
};

}  // namespace torgen::test
