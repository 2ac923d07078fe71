// DisplayServer: the display server a test terminal runs on, the test's own: an X
// server (x_server.h) or a Wayland compositor (wayland_server.h), and what the tests
// do through it: find the terminal's window, capture its pixels, give it the keyboard
// focus and type real keys into it as a keyboard would.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace torgen::realterm {

// An X window (Xlib's Window, kept out of this header: Xlib's macros clash with names
// of the screen model).
using WindowId = unsigned long;

// The pixels of a window, 0xRRGGBB each, row by row.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;

  std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y * width + x)]; }
  friend bool operator==(const Image&, const Image&) = default;
};

// Modifier keys held for a key press.
enum Modifier : unsigned { kNoModifier = 0, kShift = 1, kControl = 2 };

class DisplayServer {
 public:
  virtual ~DisplayServer() = default;
  // The variables that put a program on this server ("DISPLAY", ":3").
  virtual std::vector<std::pair<std::string, std::string>> environment() const = 0;
  // The mapped top-level window titled `title` (the largest mapped one when `title`
  // is empty), waiting up to `timeout`; 0 when none.
  virtual WindowId wait_for_window(std::string_view title, std::chrono::milliseconds timeout) = 0;
  // The window's size.
  virtual void size(WindowId window, int* width, int* height) = 0;
  // The window's pixels from (x, y), `width` x `height`.
  virtual Image capture(WindowId window, int x, int y, int width, int height) = 0;
  // Resizes the window to `width` x `height` pixels.
  virtual void resize(WindowId window, int width, int height) = 0;
  // Gives `window` the keyboard focus.
  virtual void focus(WindowId window) = 0;
  // Types the characters of `text` (printable ASCII) as key presses.
  virtual void type_text(std::string_view text) = 0;
  // Presses and releases the key of `keysym` with `modifiers` held.
  virtual void press(unsigned long keysym, unsigned modifiers = kNoModifier) = 0;
};

}  // namespace torgen::realterm
