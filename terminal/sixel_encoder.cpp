// SixelEncoder: the graphics mode as sixel images, one for each run of changed cells
// on a row, sending only the cells whose pixels (cursor included) changed.
//
// Bytes sent (DCS is ESC P, ST is ESC \, n decimal):
//   CSI ? 25 l                 hide the terminal's cursor (at a complete redraw)
//   CSI 0;97;40 m CSI H CSI 2 J   complete redraw: attributes, home, erase; then
//                              every cell as images, so the screen is black even
//                              where erasing does not use the background colour
//   CSI n;m H                  the cursor to the image's top left cell (rows 1..24)
//   CSI ? 80 h ... CSI ? 80 l  DECSDM around an image of the bottom row, when it is
//                              the terminal's last row too (with rows below it, the
//                              bottom row's images go out like the others): xterm
//                              scrolls the screen after any image that reaches its
//                              bottom row (CSI ? 8452 h does not help), but not in sixel
//                              display mode, where an image starts at the screen's
//                              top left and moves no cursor. So that image covers the
//                              screen from its top left down to the bottom row and
//                              paints only the bottom row's cells: the bands above
//                              are skipped ("-") and "!" n "?" steps to the cells.
//   DCS 0;1;0 q " 1;1;w;h #0;2;0;0;0 #1;2;100;100;100  <bands> ST
//       one image: square pixels, w x h (cells times the cell size), colour register
//       0 black and 1 white; P2 = 1 leaves unpainted pixels alone (the screen above
//       a bottom-row image), and every pixel of the cells is painted. Each band of six pixel lines is "#1" and the white pixels' sixel
//       characters, "$" (back to the band's start), "#0" and the black ones; a colour
//       with no pixel in the band is left out, trailing empty sixels are dropped, a
//       run of four or more equal characters is "!" count character; "-" starts the
//       next band.
//   CSI 0 m CSI H CSI 2 J CSI ? 80 l   remove_images(): erasing the screen erases
//                              the sixel pixels (so do spaces and EL written over
//                              them); DECSDM off, should a signal have cut an image
// After an image the cursor's place is not relied on: every image starts with CUP
// (xterm leaves it on the image's last row, at its first column). No image is wider
// than kMaxImageWidth, xterm's default limit; a bottom-row image is as wide as the
// screen up to its last cell, so on xterm with cells over 12 pixels wide the bottom
// row's right part is cut off; xterm 379 also paints nothing of a display-mode image
// below the start of its own last row, so on a terminal of exactly 25 rows the
// bottom row stays black there (one row more shows it).
// The cursor is drawn into the pixels: its shape's lines of the cell inverted (the
// whole cell for overwrite, the lower four lines for insert).
#include "terminal/sixel_encoder.h"

#include <algorithm>

namespace torgen {

namespace {

constexpr int kRows = ScreenState::kRows;
constexpr int kColumns = ScreenState::kColumns;

std::size_t index(int row, int column) { return static_cast<std::size_t>((row - 1) * kColumns + (column - 1)); }

// Appends sixel characters with runs of four or more as "!" count character.
void append_runs(std::string& out, const std::string& sixels) {
  for (std::size_t i = 0; i < sixels.size();) {
    std::size_t j = i;
    while (j < sixels.size() && sixels[j] == sixels[i]) ++j;
    const std::size_t n = j - i;
    if (n >= 4) {
      out += '!' + std::to_string(n) + sixels[i];
    } else {
      out.append(n, sixels[i]);
    }
    i = j;
  }
}

}  // namespace

std::string SixelEncoder::image(const Cells& want, int row, int c1, int c2) const {
  const int w = (c2 - c1 + 1) * width_;
  // Rows 1..24, and the bottom row with terminal rows below it: the image at the
  // cursor. The bottom row as the terminal's last: the whole screen's image from its
  // top left, with everything but these cells left unpainted.
  const bool bottom = row == kRows && !room_below_;
  const int top = bottom ? (kRows - 1) * height_ : 0;     // the cells' first pixel line in the image
  const int left = bottom ? (c1 - 1) * width_ : 0;        // their first pixel column
  std::string out = bottom ? std::string("\x1b[?80h") : cursor_to(row, c1);
  out += "\x1bP0;1;0q\"1;1;" + std::to_string(left + w) + ";" + std::to_string(top + height_) +
         "#0;2;0;0;0#1;2;100;100;100";
  std::string sixels(static_cast<std::size_t>(w), '?');
  std::string offset;
  append_runs(offset, std::string(static_cast<std::size_t>(left), '?'));
  for (int band = 0; 6 * band < top + height_; ++band) {
    if (band > 0) out += '-';
    if (6 * band + 5 < top) continue;  // above the cells: nothing painted
    bool painted = false;  // a colour has been painted in this band
    for (const bool white : {true, false}) {
      std::fill(sixels.begin(), sixels.end(), '?');
      bool any = false;
      for (int x = 0; x < w; ++x) {
        const Pattern p = want[index(row, c1 + x / width_)];
        int bits = 0;
        for (int k = 0; k < 6; ++k) {
          const int y = 6 * band + k - top;
          if (y < 0 || y >= height_) continue;
          if (scaled_pixel(p, width_, height_, x % width_, y) == white) bits |= 1 << k;
        }
        sixels[static_cast<std::size_t>(x)] = static_cast<char>('?' + bits);
        any = any || bits != 0;
      }
      if (!any) continue;
      if (painted) out += '$';
      out += white ? "#1" : "#0";
      out += offset;
      const std::size_t used = sixels.find_last_not_of('?') + 1;
      append_runs(out, sixels.substr(0, used));
      painted = true;
    }
  }
  out += "\x1b\\";
  if (bottom) out += "\x1b[?80l";
  return out;
}

std::string SixelEncoder::remove_images() {
  valid_ = false;
  return std::string(kRemove);
}

std::string SixelEncoder::frame(const ScreenState& state) {
  Cells want;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) want[index(row, column)] = cell_pattern(state, row, column);
  }
  if (state.cursor_visible) want[index(state.cursor_row, std::min(state.cursor_column, kColumns))] ^= cursor_mask(state.cursor_shape);

  std::string out;
  const bool full = !valid_;
  if (full) {
    out += "\x1b[?25l\x1b[0;97;40m\x1b[H\x1b[2J";
    valid_ = true;
  }
  const int max_cells = std::max(1, kMaxImageWidth / width_);
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns;) {
      const auto changed = [&](int c) { return full || want[index(row, c)] != shown_[index(row, c)]; };
      if (!changed(column)) {
        ++column;
        continue;
      }
      int end = column;
      while (end < kColumns && end - column + 1 < max_cells && changed(end + 1)) ++end;
      out += image(want, row, column, end);
      column = end + 1;
    }
  }
  shown_ = want;
  return out;
}

}  // namespace torgen
