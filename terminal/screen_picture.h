// The screen as the pixel encoders see it: each cell of the graphics mode as one
// 64-bit pattern, and the helpers the encoders share.
//
// A pattern holds a cell's eight pixel lines, line y in bits 8y..8y+7, the leftmost
// pixel of a line in the line's bit 7 (the layout of ScreenState::cell_line). A cell
// scaled to a terminal cell of w x h pixels takes terminal pixel (x, y) from cell
// pixel (x * 8 / w, y * 8 / h): nearest-neighbour steps, no smoothing.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "screen/screen_state.h"

namespace torgen {

using Pattern = std::uint64_t;

// Packs eight pixel lines.
inline Pattern pack(const std::array<std::uint8_t, 8>& lines) {
  Pattern p = 0;
  for (int y = 0; y < 8; ++y) p |= static_cast<Pattern>(lines[static_cast<std::size_t>(y)]) << (8 * y);
  return p;
}

// The pattern of the cell at (row, column).
inline Pattern cell_pattern(const ScreenState& s, int row, int column) {
  Pattern p = 0;
  for (int y = 0; y < 8; ++y) p |= static_cast<Pattern>(s.cell_line(row, column, y)) << (8 * y);
  return p;
}

// Cell pixel (x, y) of a pattern, x and y 0..7.
inline bool pattern_pixel(Pattern p, int x, int y) { return ((p >> (8 * y)) >> (7 - x)) & 1u; }

// Terminal pixel (x, y) of a pattern scaled to a cell of w x h pixels.
inline bool scaled_pixel(Pattern p, int w, int h, int x, int y) { return pattern_pixel(p, x * 8 / w, y * 8 / h); }

// The pixel lines a cursor of this shape covers in its cell: the whole cell, the
// lower four lines or the bottom line.
inline Pattern cursor_mask(CursorShape shape) {
  switch (shape) {
    case CursorShape::kUnderline: return Pattern{0xFF} << 56;
    case CursorShape::kLowerHalf:
    case CursorShape::kLowerFourRows: return ~Pattern{0} << 32;
    case CursorShape::kFullCell: return ~Pattern{0};
  }
  return ~Pattern{0};
}

// The DECSCUSR parameter of each cursor shape: blinking underline and block in the
// text mode, steady block and underline in the graphics mode.
inline int decscusr(CursorShape shape) {
  switch (shape) {
    case CursorShape::kUnderline: return 3;
    case CursorShape::kLowerHalf: return 1;
    case CursorShape::kFullCell: return 2;
    case CursorShape::kLowerFourRows: return 4;
  }
  return 2;
}

// The rows of cells a frame must look at: those whose pixels changed since the last
// frame, and those of the cursor, then and now, when it changed; every row after
// reset(). So a typed key costs the encoders two rows, not the whole screen.
class ChangedRows {
 public:
  using Rows = std::array<bool, ScreenState::kRows>;
  void reset() { valid_ = false; }
  Rows update(const ScreenState& s) {
    Rows rows{};
    const Cursor cursor{s.cursor_visible, s.cursor_row, std::min(s.cursor_column, ScreenState::kColumns),
                        s.cursor_shape};
    constexpr std::size_t kRowBytes = 8 * ScreenState::kBytesPerPixelRow;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const auto first = s.pixels.begin() + static_cast<std::ptrdiff_t>(r * kRowBytes);
      const auto seen = plane_.begin() + static_cast<std::ptrdiff_t>(r * kRowBytes);
      rows[r] = !valid_ || !std::equal(first, first + kRowBytes, seen);
      if (rows[r]) std::copy(first, first + kRowBytes, seen);
    }
    if (valid_ && !(cursor == cursor_)) {
      if (cursor_.visible) rows[static_cast<std::size_t>(cursor_.row - 1)] = true;
      if (cursor.visible) rows[static_cast<std::size_t>(cursor.row - 1)] = true;
    }
    cursor_ = cursor;
    valid_ = true;
    return rows;
  }

 private:
  struct Cursor {
    bool visible = false;
    int row = 1;
    int column = 1;
    CursorShape shape = CursorShape::kFullCell;
    friend bool operator==(const Cursor&, const Cursor&) = default;
  };
  bool valid_ = false;
  std::array<std::uint8_t, ScreenState::kBytesPerPixelRow * ScreenState::kHeight> plane_{};
  Cursor cursor_;
};

// CUP: the cursor to (row, column), both 1-based.
inline std::string cursor_to(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace torgen
