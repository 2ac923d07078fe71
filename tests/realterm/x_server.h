// An X server of the test's own (Xvfb on a free display number): windows found and
// captured through Xlib, real keys typed through the XTEST extension.
#pragma once

#include <sys/types.h>

#include <string>

#include "realterm/display_server.h"

struct _XDisplay;  // Xlib's Display

namespace torgen::realterm {

class XServer final : public DisplayServer {
 public:
  // Starts Xvfb (24-bit colour, 96 dots per inch) and connects to it.
  XServer();
  // Disconnects and ends the server.
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  // The display name, ":N".
  const std::string& name() const { return name_; }

  std::vector<std::pair<std::string, std::string>> environment() const override { return {{"DISPLAY", name_}}; }
  WindowId wait_for_window(std::string_view title, std::chrono::milliseconds timeout) override;
  void size(WindowId window, int* width, int* height) override;
  Image capture(WindowId window, int x, int y, int width, int height) override;
  void resize(WindowId window, int width, int height) override;
  void focus(WindowId window) override;
  void type_text(std::string_view text) override;
  void press(unsigned long keysym, unsigned modifiers = kNoModifier) override;

 private:
  void key(unsigned char code, bool down);

  pid_t pid_ = -1;
  std::string name_;
  ::_XDisplay* display_ = nullptr;
};

}  // namespace torgen::realterm
