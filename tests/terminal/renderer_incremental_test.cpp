// The renderer's graphics frames after small changes: a renderer that has followed
// every change shows each cell as a fresh renderer's complete redraw does, where
// boxes, lines along cell borders and runs of underscores meet.
#include <gtest/gtest.h>

#include <random>

#include "terminal/renderer_check.h"
#include "screen/screen.h"
#include "support/fake_console.h"

namespace torgen::test {
namespace {

// The cells of two terminals that differ: character, or colour where not blank.
std::string differences(const VtermScreen& a, const VtermScreen& b) {
  std::string out;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const bool same = a.code_point(row, column) == b.code_point(row, column) &&
                        (b.code_point(row, column) == U' ' || a.foreground(row, column) == b.foreground(row, column));
      if (!same) {
        out += " ";
        out += std::to_string(row);
        out += ",";
        out += std::to_string(column);
      }
    }
  }
  return out;
}

// Random boxes, lines and dots on and near cell borders, runs of underscores beside
// them, cells blanked and a scroll now and then, on the entry form's boxes.
TEST(RendererIncrementalTest, SmallGraphicsChangesEqualAFreshRedraw) {
  std::mt19937 rng(20240612);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // A pixel column or row near a cell border: 0, 1, 6 or 7 into its cell.
  const auto near_border = [&](int cells) {
    static constexpr int kOffsets[] = {0, 1, 6, 7};
    return 8 * pick(0, cells - 1) + kOffsets[pick(0, 3)];
  };
  ScreenState state;
  FakeConsole console;
  Screen screen{state, console};
  screen.clear_screen();
  screen.set_graphics_mode();
  screen.draw_box(0, 0, 639, 199);
  screen.draw_box(20, 28, 620, 49);
  screen.draw_box(20, 108, 200, 123);
  RenderedTerminal incremental;
  incremental.show(state);
  for (int step = 0; step < 400; ++step) {
    switch (pick(0, 8)) {
      case 0: {  // a box
        const int x1 = near_border(79);
        const int y1 = near_border(24);
        screen.draw_box(x1, y1, std::min(639, x1 + pick(1, 120)), std::min(199, y1 + pick(1, 40)));
        break;
      }
      case 1: {  // a short line, across or down
        const bool across = pick(0, 1) == 0;
        const int x = near_border(80);
        const int y = near_border(25);
        const bool on = pick(0, 3) != 0;
        for (int i = 0, n = pick(1, 20); i < n; ++i) {
          if (across && x + i < 640) state.set_pixel(x + i, y, on);
          if (!across && y + i < 200) state.set_pixel(x, y + i, on);
        }
        break;
      }
      case 2:  // a dot
        state.set_pixel(near_border(80), near_border(25), pick(0, 1) == 1);
        break;
      case 6: {  // an edge along one side of a cell, and a line that leaves it into the next
        const int row = pick(2, 24);
        const int column = pick(2, 79);
        const int left = 8 * (column - 1);
        const int top = 8 * (row - 1);
        const int side = pick(0, 3);  // the side the edge runs along: left, right, top, bottom
        const int edge = side % 2 == 0 ? 0 : 7;
        const int at = pick(0, 7);  // where along the edge the line leaves
        if (pick(0, 1) == 0) {
          for (int i = 0; i < 8; ++i) {
            if (side < 2) state.set_pixel(left + edge, top + i, true);
            if (side >= 2) state.set_pixel(left + i, top + edge, true);
          }
        }
        const bool on = pick(0, 2) != 0;
        for (int i = 1, n = pick(1, 9); i <= n; ++i) {
          const int step_out = edge == 0 ? -i : i;
          if (side < 2) state.set_pixel(left + edge + step_out, top + at, on);
          if (side >= 2) state.set_pixel(left + at, top + edge + step_out, on);
        }
        break;
      }
      case 3:  // underscores and letters
        screen.move_cursor(pick(1, 24), pick(1, 70));
        screen.print_text(pick(0, 1) == 0 ? "_____" : "ab_c");
        break;
      case 4: {  // a blanked cell
        const int row = pick(1, 25);
        const int column = pick(1, 80);
        for (int y = 0; y < 8; ++y) {
          state.pixels[static_cast<std::size_t>(((row - 1) * 8 + y) * 80 + column - 1)] = 0;
        }
        break;
      }
      case 5:  // a scroll of the window
        if (pick(0, 5) == 0) {
          screen.move_cursor(24, 1);
          screen.new_line();
        }
        break;
      default:  // a typed character in a field
        screen.move_cursor(5, pick(3, 77));
        screen.put_char(static_cast<std::uint8_t>(pick(0x21, 0x7E)));
        break;
    }
    incremental.show(state);
    RenderedTerminal fresh;
    fresh.show(state);
    ASSERT_EQ(differences(incremental.terminal, fresh.terminal), "") << "step " << step;
  }
}

}  // namespace
}  // namespace torgen::test
