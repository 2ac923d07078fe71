// The pixel encoders' fuzzing: arbitrary screen changes, each frame read back by the
// test-side terminal model, which must then show exactly the screen (the cursor drawn
// into its cell), in the terminal's two colours, with no broken rule; on kitty with
// each cell's character under its image; on sixel both in a terminal that keeps what
// lies under an image's transparent pixels and in one that replaces the cells it covers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "screen/screen.h"
#include "support/null_console.h"
#include "support/pixel_terminal.h"
#include "support/vterm_screen.h"
#include "terminal/renderer.h"

namespace torgen::fuzz {

// Reads the fuzzer's bytes one at a time; 0 once they are used up.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool more() const { return at_ < size_; }
  int next() { return at_ < size_ ? data_[at_++] : 0; }
  int next16() { return next() << 8 | next(); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

inline std::uint8_t lines_of(CursorShape shape) {
  switch (shape) {
    case CursorShape::kUnderline: return 0x80;
    case CursorShape::kLowerHalf:
    case CursorShape::kLowerFourRows: return 0xF0;
    case CursorShape::kFullCell: return 0xFF;
  }
  return 0xFF;
}

// Aborts when the model does not show `state`; `plain` shows it in characters.
inline void check(const test::PixelTerminal& t, const ScreenState& state, PixelProtocol protocol,
                  const test::VtermScreen& plain) {
  const int column = std::min(state.cursor_column, ScreenState::kColumns);
  const bool cursor = state.cursor_visible;
  if (!test::pixel_differences(t, state, cursor ? state.cursor_row : 0, cursor ? column : 0,
                               cursor ? lines_of(state.cursor_shape) : 0)
           .empty() ||
      !t.errors().empty() || t.cursor_visible()) {
    std::fprintf(stderr, "%s", t.errors_text().c_str());
    std::abort();
  }
  for (int row = 1; row <= ScreenState::kRows; ++row) {
    for (int c = 1; c <= ScreenState::kColumns; ++c) {
      const auto colours = t.colours(row, c);
      const bool block = cursor && state.cursor_shape == CursorShape::kFullCell && row == state.cursor_row && c == column;
      if (!t.blank_background(row, c) && !(block && t.lit_background(row, c))) std::abort();
      if (protocol == PixelProtocol::kKitty &&
          (t.text(row, c) != plain.cell(row, c) || (t.text(row, c) != " " && !t.hidden(row, c)))) {
        std::fprintf(stderr, "cell %d,%d: '%s' (colours %d on %d) where characters show '%s'\n", row, c,
                     t.text(row, c).c_str(), colours.foreground, colours.background, plain.cell(row, c).c_str());
        std::abort();
      }
    }
  }
}

// Runs the screen changes the bytes give through a renderer of `protocol`.
inline int run(PixelProtocol protocol, const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  const int w = 4 + in.next() % 21;
  const int h = 4 + in.next() % 41;
  const int options = in.next();
  const bool latin1 = (options & 1) != 0;  // the characters for a Latin-1 terminal
  const std::uint32_t ink = (options & 2) != 0 ? static_cast<std::uint32_t>(in.next() << 16 | in.next16()) : 0xFFFFFF;
  // The terminal's own colours: the ink its foreground's, on its background `paper`.
  const bool own = (options & 4) != 0;
  const std::uint32_t paper = own ? static_cast<std::uint32_t>(in.next() << 16 | in.next16()) : 0;
  ScreenState state;
  test::NullConsole console;
  Screen screen{state, console};
  screen.clear_screen();
  screen.set_graphics_mode();
  Renderer renderer(PixelSupport{protocol, w, h, ink, own, paper});
  renderer.set_latin1(latin1);
  test::PixelTerminal terminal(w, h, ScreenState::kRows, ink);
  terminal.set_latin1(latin1);
  test::PixelTerminal replacing(w, h, ScreenState::kRows, ink, test::UnderSixel::kReplaced);
  replacing.set_latin1(latin1);
  if (own) {
    terminal.set_own_colours(paper);
    replacing.set_own_colours(paper);
  }
  Renderer characters;
  characters.set_latin1(latin1);
  test::VtermScreen plain(ScreenState::kRows, ScreenState::kColumns, latin1);
  const bool sixel = protocol == PixelProtocol::kSixel;
  const auto show = [&](const std::string& bytes) {
    terminal.feed(bytes);
    if (sixel) replacing.feed(bytes);
  };
  const auto check_all = [&]() {
    check(terminal, state, protocol, plain);
    if (sixel) check(replacing, state, protocol, plain);
  };
  show(renderer.frame(state));
  if (protocol == PixelProtocol::kKitty) plain.feed(characters.frame(state));
  for (int steps = 0; in.more() && steps < 64; ++steps) {
    switch (in.next() % 8) {
      case 0: screen.draw_box(in.next16() % 700 - 30, in.next() - 28, in.next16() % 700 - 30, in.next() - 28); break;
      case 1:
        screen.move_cursor(1 + in.next() % 25, 1 + in.next() % 80);
        screen.put_char(static_cast<std::uint8_t>(in.next()));
        break;
      case 2: {
        const int row = 1 + in.next() % 25;
        const int column = 1 + in.next() % 80;
        const int lines = in.next();
        for (int y = 0; y < 8; ++y) {
          state.pixels[static_cast<std::size_t>(((row - 1) * 8 + y) * 80 + column - 1)] =
              static_cast<std::uint8_t>((lines >> (y % 8)) & 1 ? in.next() : 0);
        }
        break;
      }
      case 3:
        screen.move_cursor(24, 1);
        screen.new_line();
        break;
      case 4: {
        const int b = in.next();
        state.cursor_visible = (b & 1) != 0;
        state.cursor_shape = static_cast<CursorShape>((b >> 1) % 4);
        break;
      }
      case 5: screen.move_cursor(1 + in.next() % 25, 1 + in.next() % 80); break;
      case 6:
        if (in.next() % 4 == 0) screen.clear_screen();
        break;
      default: break;  // a frame with nothing changed
    }
    show(renderer.frame(state));
    if (protocol == PixelProtocol::kKitty) plain.feed(characters.frame(state));
    // Every few frames, since a look at every pixel costs more than a frame.
    if (steps % 8 == 7) check_all();
  }
  check_all();
  return 0;
}

}  // namespace torgen::fuzz
