// GraphicsScreen: a screen in the graphics mode built with the Screen operations,
// and the entry form drawn on it, for the renderer tests.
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

// The entry form without typed fields: the frame, the banner, captions and boxes.
inline void draw_entry_form(GraphicsScreen& g) {
  g.screen.draw_box(0, 0, 639, 199);
  g.print_at(1, 4, "[   T O R M A L E N    Q U E S T I O N  G E N E R A T O R   ]");
  g.print_at(3, 3, "QUESTION");
  g.screen.draw_box(20, 28, 620, 49);
  g.print_at(8, 3, "MULTIPLE CHOICE (OPTIONAL)");
  g.screen.draw_box(20, 68, 620, 82);
  g.print_at(13, 3, "CORRECT ANSWER");
  g.screen.draw_box(20, 108, 200, 123);
  g.print_at(18, 3, "VERSE WHERE QUESTION IS FOUND");
  g.screen.draw_box(20, 147, 200, 163);
}

}  // namespace torgen::test
