/*
 * Plays the waiting side of a console from queued keys. take_key() pumps first, and a pump that
 * has to wait hands control to on_idle, which can queue keys before the queue is read.
 */
#include "support/fake_console.h"

#include <stdexcept>

#include "errors/error.h"

namespace torgen::test {

void FakeConsole::printer_put(std::uint8_t code) {
  if (printer_fails) raise_error(err::kDeviceUnavailable);
  printer += static_cast<char>(code);
}

void FakeConsole::pump(Wait wait) {
  if (((wait == Wait::kBriefly || wait == Wait::kInLine) && keys_.empty()) || wait == Wait::kForInput) {
    ++idle_waits;
    present();
    if (!on_idle) throw std::runtime_error("FakeConsole: the program waits for a key and the test typed none");
    on_idle();
  }
}

std::optional<KeyEvent> FakeConsole::take_key(Wait wait) {
  pump(wait);
  if (keys_.empty()) return std::nullopt;
  KeyEvent key = keys_.front();
  keys_.pop_front();
  return key;
}

int FakeConsole::read_input_byte() {
  if (input_pos_ >= input_.size()) return kEndOfInput;
  // Through unsigned char, so that byte 0xFF reads as 255 and not as a negative number.
  return static_cast<unsigned char>(input_[input_pos_++]);
}

}  // namespace torgen::test
