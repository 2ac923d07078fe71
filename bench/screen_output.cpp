// Time the screen model spends on its common operations, in both modes: a printed
// row in one pass and character by character, a window scroll, a full-screen box
// outline and clear_screen. Prints a table of nanoseconds per operation.
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "screen/screen.h"
#include "support/null_console.h"

namespace {

using torgen::Screen;
using torgen::ScreenState;

using torgen::test::NullConsole;

// Mean nanoseconds of `op` over `rounds` runs.
double time_ns(int rounds, const std::function<void()>& op) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) op();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / rounds;
}

}  // namespace

// Runs every operation in the text mode, then in the graphics mode.
int main() {
  const std::string row(74, 'Q');
  std::printf("%-34s %12s %12s\n", "operation", "text ns", "graphics ns");
  struct Op {
    const char* name;
    std::function<void(Screen&)> run;
  };
  const Op ops[] = {
      {"print_text 74 chars (one pass)", [&](Screen& s) { s.move_cursor(3, 3); s.print_text(row); }},
      {"put_char x 74", [&](Screen& s) {
         s.move_cursor(3, 3);
         for (char c : row) s.put_char(static_cast<std::uint8_t>(c));
       }},
      {"new_line on row 24 (scroll)", [](Screen& s) { s.move_cursor(24, 1); s.new_line(); }},
      {"clear_screen", [](Screen& s) { s.clear_screen(); }},
      {"draw_box 0,0 - 639,199", [](Screen& s) { s.draw_box(0, 0, 639, 199); }},
  };
  for (const Op& op : ops) {
    double ns[2] = {0, 0};
    for (int mode = 0; mode < 2; ++mode) {
      ScreenState state;
      NullConsole console;
      Screen screen(state, console);
      if (mode == 1) screen.set_graphics_mode();
      if (mode == 0 && std::string_view(op.name).starts_with("draw_box")) continue;  // graphics only
      ns[mode] = time_ns(20000, [&] { op.run(screen); });
    }
    std::printf("%-34s %12.0f %12.0f\n", op.name, ns[0], ns[1]);
  }
  return 0;
}
