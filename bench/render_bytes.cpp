// Bytes and time the renderer spends on typical screen changes: one character, one
// printed row, a window scroll, the switch to the graphics mode and a typed
// character in line entry, in both modes, and the graphics mode in kitty and sixel
// pixels at a 10 x 20 cell (also 60 typed letters, in the PC's look and in the
// terminal's own colours, and on kitty a cell whose new pattern is compressed and
// uploaded). Prints a table.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "console/console.h"
#include "terminal/renderer.h"
#include "screen/screen.h"
#include "support/null_console.h"

namespace {

using torgen::CursorShape;
using torgen::Renderer;
using torgen::Screen;
using torgen::ScreenState;

using torgen::test::NullConsole;

// A screen, its renderer, and the size of the frame after each change.
struct Bench {
  ScreenState state;
  NullConsole console;
  Screen screen{state, console};
  Renderer renderer;
  Bench() = default;
  explicit Bench(const torgen::PixelSupport& pixels) : renderer(pixels) {}
  std::size_t frame() { return renderer.frame(state).size(); }
};

void row(const char* what, std::size_t bytes) { std::printf("| %-58s | %7zu |\n", what, bytes); }

// The graphics entry form without typed fields.
void entry_form(Bench& b) {
  b.screen.clear_screen();
  b.screen.set_graphics_mode();
  b.screen.draw_box(0, 0, 639, 199);
  b.screen.move_cursor(1, 4);
  b.screen.print_line("[   T O R M A L E N    Q U E S T I O N  G E N E R A T O R   ]");
  b.screen.move_cursor(3, 3);
  b.screen.print_line("QUESTION");
  b.screen.draw_box(20, 28, 620, 49);
  b.screen.move_cursor(8, 3);
  b.screen.print_line("MULTIPLE CHOICE (OPTIONAL)");
  b.screen.draw_box(20, 68, 620, 82);
  b.screen.move_cursor(13, 3);
  b.screen.print_line("CORRECT ANSWER");
  b.screen.draw_box(20, 108, 200, 123);
  b.screen.move_cursor(18, 3);
  b.screen.print_line("VERSE WHERE QUESTION IS FOUND");
  b.screen.draw_box(20, 147, 200, 163);
}

// Rows 1..25 of text, each row different.
void full_text(Bench& b) {
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) b.state.cell(r, c).code = static_cast<std::uint8_t>('A' + (r * 7 + c) % 26);
  }
}

// Microseconds per frame() call for a state that changes one cell per call.
double micros_per_frame(Bench& b, int calls) {
  const auto start = std::chrono::steady_clock::now();
  std::size_t sink = 0;
  for (int i = 0; i < calls; ++i) {
    b.state.cell(12, 1 + i % 80).code = static_cast<std::uint8_t>('a' + i % 26);
    if (b.state.mode == torgen::ScreenMode::kGraphics) b.state.set_pixel(8 * (i % 80) + 3, 92, (i & 1) != 0);
    sink += b.frame();
  }
  const auto end = std::chrono::steady_clock::now();
  if (sink == 0) std::printf("(no output)\n");
  return std::chrono::duration<double, std::micro>(end - start).count() / calls;
}

// Microseconds per frame() call for a state that shows a pattern never shown before
// in one cell per call: on kitty each call compresses and uploads an image.
double micros_per_new_pattern(Bench& b, int calls) {
  const auto start = std::chrono::steady_clock::now();
  std::size_t sink = 0;
  for (int i = 0; i < calls; ++i) {
    // Cell (12, 41) gets the lines of (i + 1) times an odd number: distinct for each i.
    const std::uint64_t lines = static_cast<std::uint64_t>(i + 1) * 0x9E3779B97F4A7C15u;
    for (int y = 0; y < 8; ++y) {
      b.state.pixels[static_cast<std::size_t>((11 * 8 + y) * 80 + 40)] = static_cast<std::uint8_t>(lines >> (8 * y));
    }
    sink += b.frame();
  }
  const auto end = std::chrono::steady_clock::now();
  if (sink == 0) std::printf("(no output)\n");
  return std::chrono::duration<double, std::micro>(end - start).count() / calls;
}

// Bytes per key of `keys` letters typed one at a time into the entry form's first
// line, a to z over and over, each frame with the cursor after the letter.
double bytes_per_typed_letter(Bench& b, int keys) {
  std::size_t bytes = 0;
  b.state.cursor_visible = true;
  b.state.cursor_shape = CursorShape::kFullCell;
  b.screen.move_cursor(5, 4);
  b.frame();
  for (int i = 0; i < keys; ++i) {
    b.screen.put_char(static_cast<std::uint8_t>('a' + i % 26));
    bytes += b.frame();
  }
  return static_cast<double>(bytes) / keys;
}

}  // namespace

int main() {
  std::printf("| %-58s | %7s |\n", "change", "bytes");
  std::printf("|%s|%s|\n", std::string(60, '-').c_str(), std::string(9, '-').c_str());
  {
    Bench b;
    row("text: first frame, blank screen", b.frame());
    b.state.cell(10, 20).code = 'X';
    row("text: one character changed", b.frame());
    b.screen.move_cursor(10, 1);
    b.screen.print_text("WHAT IS THE NAME FOR THIS QUESTION SET");
    row("text: one row printed (38 characters)", b.frame());
  }
  {
    Bench b;
    full_text(b);
    row("text: first frame, every cell a letter", b.frame());
    b.screen.move_cursor(24, 1);
    b.screen.new_line();
    b.screen.print_text("A NEW BOTTOM LINE");
    row("text: full-screen scroll plus a new row 24", b.frame());
  }
  {
    Bench b;
    b.screen.move_cursor(1, 1);
    b.screen.print_text("WHAT IS THE NAME FOR THIS QUESTION SET? GENESIS");
    b.frame();
    b.screen.clear_screen();
    b.screen.set_graphics_mode();
    row("mode switch: naming prompt to cleared graphics", b.frame());
  }
  {
    Bench b;
    full_text(b);
    b.frame();
    b.screen.clear_screen();
    b.screen.set_graphics_mode();
    row("mode switch: full text screen to cleared graphics", b.frame());
  }
  {
    Bench b;
    b.frame();
    b.state.cursor_visible = true;
    b.state.cursor_shape = CursorShape::kUnderline;
    b.screen.move_cursor(10, 40);
    b.frame();
    b.screen.put_char('A');
    row("text: typed character in line entry (cell + cursor)", b.frame());
    b.state.cursor_shape = CursorShape::kLowerHalf;
    row("text: insert toggled (cursor shape only)", b.frame());
  }
  {
    Bench b;
    entry_form(b);
    row("graphics: first frame, entry form", b.frame());
    b.state.cursor_visible = true;
    b.state.cursor_shape = CursorShape::kFullCell;
    b.screen.move_cursor(5, 4);
    b.frame();
    b.screen.put_char('A');
    row("graphics: typed character in line entry (cell + cursor)", b.frame());
    b.state.cursor_visible = false;
    b.screen.move_cursor(5, 4);
    b.screen.print_text("WHO WAS THE FIRST KING OF ISRAEL AND WHERE DID HE REIGN");
    row("graphics: one row printed (56 characters)", b.frame());
    b.screen.move_cursor(24, 1);
    b.screen.new_line();
    row("graphics: full-screen scroll of the form", b.frame());
  }
  for (const auto colours : {torgen::Colours::kPc, torgen::Colours::kTerminal}) {
    Bench typing;
    typing.renderer.set_colours(colours);
    entry_form(typing);
    typing.frame();
    std::printf("| %-58s | %7.1f |\n",
                colours == torgen::Colours::kPc ? "graphics: 60 typed letters a..z, bytes per key"
                                                : "graphics:   the same in the terminal's own colours",
                bytes_per_typed_letter(typing, 60));
  }
  for (const auto& [name, protocol] : {std::pair{"kitty", torgen::PixelProtocol::kKitty},
                                        std::pair{"sixel", torgen::PixelProtocol::kSixel}}) {
    Bench b(torgen::PixelSupport{protocol, 10, 20});
    const std::string p = std::string(name) + " 10x20: ";
    entry_form(b);
    b.state.cursor_visible = true;
    b.state.cursor_shape = CursorShape::kFullCell;
    b.screen.move_cursor(5, 4);
    row((p + "first frame, entry form with cursor").c_str(), b.frame());
    b.screen.put_char('E');  // a pattern the banner has shown already
    row((p + "typed character, known pattern (cell + cursor)").c_str(), b.frame());
    b.screen.put_char('w');
    row((p + "typed character, new pattern (cell + cursor)").c_str(), b.frame());
    b.state.cursor_shape = CursorShape::kLowerFourRows;
    row((p + "insert toggled (cursor shape only)").c_str(), b.frame());
    b.state.cursor_visible = false;
    b.screen.move_cursor(5, 4);
    b.screen.print_text("WHO WAS THE FIRST KING OF ISRAEL AND WHERE DID HE REIGN");
    row((p + "one row printed (56 characters)").c_str(), b.frame());
    b.screen.move_cursor(24, 1);
    b.screen.new_line();
    row((p + "full-screen scroll of the form").c_str(), b.frame());
    Bench typing(torgen::PixelSupport{protocol, 10, 20});
    entry_form(typing);
    typing.frame();
    std::printf("| %-58s | %7.1f |\n", (p + "60 typed letters a..z, bytes per key").c_str(),
                bytes_per_typed_letter(typing, 60));
    // The same in the terminal's own colours (a dark theme's foreground and background).
    Bench own(torgen::PixelSupport{protocol, 10, 20, 0xCDD6F4, true, 0x1E1E2E});
    own.renderer.set_colours(torgen::Colours::kTerminal);
    entry_form(own);
    own.frame();
    std::printf("| %-58s | %7.1f |\n", (p + "  the same in the terminal's own colours").c_str(),
                bytes_per_typed_letter(own, 60));
    if (protocol == torgen::PixelProtocol::kKitty) {
      // The same keys' characters under the images alone: their share of the above.
      Bench text;
      torgen::CharacterEncoder hidden(torgen::CharacterEncoder::Ink::kHidden);
      entry_form(text);
      hidden.frame(text.state);
      text.state.cursor_visible = true;
      text.state.cursor_shape = CursorShape::kFullCell;
      text.screen.move_cursor(5, 4);
      hidden.frame(text.state);
      std::size_t bytes = 0;
      for (int i = 0; i < 60; ++i) {
        text.screen.put_char(static_cast<std::uint8_t>('a' + i % 26));
        bytes += hidden.frame(text.state).size();
      }
      std::printf("| %-58s | %7.1f |\n", (p + "  the characters under the images alone").c_str(),
                  static_cast<double>(bytes) / 60);
    }
  }
  {
    Bench b;
    entry_form(b);
    b.renderer.frame(b.state);
    b.renderer.invalidate();
    std::printf("\n| %-58s | %7s |\n", "frame() time", "us");
    std::printf("|%s|%s|\n", std::string(60, '-').c_str(), std::string(9, '-').c_str());
    std::printf("| %-58s | %7.1f |\n", "graphics: one cell changed", micros_per_frame(b, 2000));
    Bench t;
    full_text(t);
    t.frame();
    std::printf("| %-58s | %7.1f |\n", "text: one cell changed", micros_per_frame(t, 2000));
    for (const auto protocol : {torgen::PixelProtocol::kKitty, torgen::PixelProtocol::kSixel}) {
      Bench k(torgen::PixelSupport{protocol, 10, 20});
      entry_form(k);
      k.frame();
      std::printf("| %-58s | %7.1f |\n",
                  protocol == torgen::PixelProtocol::kKitty ? "kitty 10x20: one cell changed" : "sixel 10x20: one cell changed",
                  micros_per_frame(k, 2000));
    }
    Bench fresh(torgen::PixelSupport{torgen::PixelProtocol::kKitty, 10, 20});
    entry_form(fresh);
    fresh.frame();
    std::printf("| %-58s | %7.1f |\n", "kitty 10x20: one cell, a new random pattern (its upload)",
                micros_per_new_pattern(fresh, 2000));
  }
  return 0;
}
