// NullConsole: a Console that is a terminal and does nothing, for benchmarks of the
// screen operations and the renderer.
#pragma once

#include "console/console.h"

namespace torgen::test {

class NullConsole : public Console {
 public:
  bool input_is_console() const override { return true; }
  bool output_is_console() const override { return true; }
  void present() override {}
  void bell() override {}
  void write_plain(std::string_view) override {}
  void write_error(std::string_view) override {}
  void printer_put(std::uint8_t) override {}
  void pump(Wait) override {}
  bool key_waiting() override { return false; }
  std::optional<KeyEvent> take_key(Wait) override { return std::nullopt; }
  void discard_typeahead() override {}
  int read_input_byte() override { return kEndOfInput; }
  void release() override {}
};

}  // namespace torgen::test
