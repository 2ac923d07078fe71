// ScreenState: the one screen of the run, as plain data.
//
// Coordinates: text rows 1..25 and columns 1..80, counted from 1 at the top left;
// cursor column 81 means the row is full and the next character wraps. Pixels x 0..639
// and y 0..199 from the top left; text cell (row r, column c) covers x 8(c-1)..8c-1 and
// y 8(r-1)..8r-1. Only rows 1..24 (the text window) scroll.
//
// Nothing here writes to a terminal: the renderer (terminal/renderer.h) reads this
// state and sends the difference. The operations live in Screen (screen/screen.h).
#pragma once

#include <array>
#include <cstdint>

namespace torgen {

enum class ScreenMode : std::uint8_t { kText, kGraphics };

// The visible cursor's shape while line entry waits for a key.
enum class CursorShape : std::uint8_t {
  kUnderline,      // text mode, overwrite: scan line 7 of the cell
  kLowerHalf,      // text mode, insert: scan lines 4..7
  kFullCell,       // graphics mode, overwrite: the whole 8 x 8 cell
  kLowerFourRows,  // graphics mode, insert: the cell's lower four pixel rows
};

inline constexpr std::uint8_t kTextAttribute = 0x07;  // light grey on black

struct Cell {
  std::uint8_t code = 0x20;
  std::uint8_t attribute = kTextAttribute;
  friend constexpr bool operator==(const Cell&, const Cell&) = default;
};

// What the screen was at start, for restore_start_screen.
struct StartupScreen {
  ScreenMode mode = ScreenMode::kText;
  int rows = 25;
  int columns = 80;
  CursorShape cursor_shape = CursorShape::kUnderline;
};

struct ScreenState {
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 200;
  static constexpr int kBytesPerPixelRow = kWidth / 8;

  ScreenMode mode = ScreenMode::kText;
  int cursor_row = 1;     // 1..25
  int cursor_column = 1;  // 1..81
  int window_top = 1;
  int window_bottom = 24;
  std::uint8_t text_attribute = kTextAttribute;
  std::uint8_t foreground = 1;
  std::uint8_t background = 0;
  int graphics_x = 320;  // the graphics position
  int graphics_y = 100;
  bool screen_used = false;
  StartupScreen startup;

  // Shown only while line entry waits for a key; the renderer shows the cursor at
  // (cursor_row, min(cursor_column, 80)).
  bool cursor_visible = false;
  CursorShape cursor_shape = CursorShape::kUnderline;

  // Text mode contents, row-major: cells[(row-1)*80 + (column-1)].
  std::array<Cell, kRows * kColumns> cells{};
  // Graphics mode contents, one bit a pixel, row-major: pixels[y*80 + x/8], with the
  // leftmost pixel of each byte in bit 7. So pixels[y*80 + c-1] is one pixel line of
  // the cell in column c.
  std::array<std::uint8_t, kBytesPerPixelRow * kHeight> pixels{};

  Cell& cell(int row, int column) { return cells[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))]; }
  const Cell& cell(int row, int column) const {
    return cells[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
  }
  bool pixel(int x, int y) const {
    return (pixels[static_cast<std::size_t>(y * kBytesPerPixelRow + x / 8)] >> (7 - x % 8)) & 1;
  }
  void set_pixel(int x, int y, bool on) {
    auto& byte = pixels[static_cast<std::size_t>(y * kBytesPerPixelRow + x / 8)];
    const auto bit = static_cast<std::uint8_t>(0x80u >> (x % 8));
    byte = on ? static_cast<std::uint8_t>(byte | bit) : static_cast<std::uint8_t>(byte & ~bit);
  }
  // Pixel line `line` (0..7) of the cell at (row, column), leftmost pixel in bit 7.
  std::uint8_t cell_line(int row, int column, int line) const {
    return pixels[static_cast<std::size_t>(((row - 1) * 8 + line) * kBytesPerPixelRow + (column - 1))];
  }
};

}  // namespace torgen
