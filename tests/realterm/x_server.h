// A display server of the test's own (Xvfb on a free display number) and what the
// tests do through it: find a window by its title, capture its pixels, give it the
// keyboard focus and type real keys into it (the XTEST extension, as a keyboard
// would).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct _XDisplay;  // Xlib's Display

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

class XServer {
 public:
  // Starts Xvfb (24-bit colour, 96 dots per inch) and connects to it.
  XServer();
  // Disconnects and ends the server.
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // The display name, ":N".
  const std::string& name() const { return name_; }

  // The mapped top-level window titled `title`, waiting up to `timeout`; 0 when none.
  WindowId wait_for_window(std::string_view title, std::chrono::milliseconds timeout);
  // The window's size.
  void size(WindowId window, int* width, int* height);
  // The window's pixels from its top left, `width` x `height`.
  Image capture(WindowId window, int width, int height);
  // Resizes the window to `width` x `height` pixels.
  void resize(WindowId window, int width, int height);
  // Gives `window` the keyboard focus.
  void focus(WindowId window);

  // Types the characters of `text` (printable ASCII) as key presses.
  void type_text(std::string_view text);
  // Presses and releases the key of `keysym` with `modifiers` held.
  void press(unsigned long keysym, unsigned modifiers = kNoModifier);

 private:
  void key(unsigned char code, bool down);

  pid_t pid_ = -1;
  std::string name_;
  ::_XDisplay* display_ = nullptr;
};

}  // namespace torgen::realterm
