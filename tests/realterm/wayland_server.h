// A Wayland compositor of the test's own: sway on wlroots' headless backend, with one
// output of a fixed size and no bar, borders or gaps, so that the one terminal on it
// fills the output. Its pixels are captured with grim (the screencopy protocol) and
// real keys typed with wtype (the virtual keyboard protocol); the compositor has its
// own XDG_RUNTIME_DIR and socket. sway refuses to run as root: run by root, it runs as
// the user nobody (setpriv), and the programs of the test connect to it as root.
#pragma once

#include <sys/types.h>

#include <string>

#include "realterm/display_server.h"

namespace torgen::realterm {

class WaylandServer final : public DisplayServer {
 public:
  // Starts sway with an output of `width` x `height` pixels and waits until it runs.
  WaylandServer(int width, int height);
  // Ends the compositor and removes its runtime directory.
  ~WaylandServer();
  WaylandServer(const WaylandServer&) = delete;
  WaylandServer& operator=(const WaylandServer&) = delete;

  // The programs this server needs beside sway, and the first of them not installed;
  // "" when all are there.
  static std::string missing_program();

  std::vector<std::pair<std::string, std::string>> environment() const override;
  // The output: it holds the one window.
  WindowId wait_for_window(std::string_view title, std::chrono::milliseconds timeout) override;
  void size(WindowId window, int* width, int* height) override;
  Image capture(WindowId window, int x, int y, int width, int height) override;
  void resize(WindowId window, int width, int height) override;
  void focus(WindowId window) override;
  void type_text(std::string_view text) override;
  void press(unsigned long keysym, unsigned modifiers = kNoModifier) override;

 private:
  // Runs `args` to its end with this server's environment; its standard output.
  std::string run(const std::vector<std::string>& args) const;

  pid_t pid_ = -1;
  int width_ = 0;
  int height_ = 0;
  std::string runtime_dir_;
  std::string socket_;
};

// Whether `program` is found on PATH.
bool on_path(const std::string& program);

}  // namespace torgen::realterm
