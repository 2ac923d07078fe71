// GraphicsScreen: a screen in the graphics mode built with the Screen operations,
// for the renderer tests.
#pragma once

#include <string_view>

#include "screen/screen.h"
#include "support/fake_console.h"

namespace torgen::test {

struct GraphicsScreen {
  ScreenState state;
  FakeConsole console;
  Screen screen{state, console};
  GraphicsScreen() {
    screen.clear_screen();
    screen.set_graphics_mode();
  }
  void print_at(int row, int column, std::string_view text) {
    screen.move_cursor(row, column);
    screen.print_text(text);
  }
};

}  // namespace torgen::test
