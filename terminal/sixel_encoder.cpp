// SixelEncoder: the graphics mode as sixel images over cells of spaces, sending only
// the cells whose pixels (cursor included) changed.
//
// Bytes sent (DCS is ESC P, ST is ESC \, n decimal):
//   CSI ? 25 l                 hide the terminal's cursor (at a complete redraw)
//   CSI 0;97;40 m CSI H CSI 2 J   complete redraw: attributes, home, erase; then
//                              every cell a space on colour 0, the text mode's
//                              background, also where erasing does not use it
//   CSI n;m H and spaces       a cell some of whose lit pixels go off is erased by a
//                              space written over it (which erases sixel pixels),
//                              then painted whole
//   CSI 47 m SP CSI 40 m       a block cursor on a blank cell: a space on colour 7
//   CSI n;m H, CSI n C / D     the cursor to the image's top left cell (rows 1..24)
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
//   DCS ; 1 q " 1;1 #1;2;r;g;b #1 <bands> ST
//       one image: square pixels, no declared size, colour register 1 the ink
//       (colour 7 as the terminal showed it, in percent), defined, then selected
//       (xterm's definition does not select); P2 = 1 leaves unpainted pixels
//       alone, so only lit pixels are painted and the cells' background shows
//       through. One image covers the cells
//       of a row that need painting, over gaps of up to kBridge cells left alone.
//       Each band of six pixel lines is the lit pixels' sixel characters, trailing
//       empty sixels dropped, a run of four or more equal characters as "!" count
//       character; "-" starts the next band; bands after the last painted one are
//       left out.
//   CSI 0 m CSI H CSI 2 J CSI ? 80 l   remove_images(): erasing the screen erases
//                              the sixel pixels (so do spaces and EL written over
//                              them); DECSDM off, should a signal have cut an image
// After an image the cursor's place is not relied on: every image starts with CUP
// (xterm leaves it on the image's last row, at its first column). No image is wider
// than kMaxImageWidth, xterm's default limit; a bottom-row image is as wide as the
// screen up to its last cell, so on xterm with cells over 12 pixels wide the bottom
// row's right part is cut off; xterm 379 also paints nothing of a display-mode image
// below the start of its own last row, so on a terminal of exactly 25 rows the
// bottom row stays blank there (one row more shows it).
// The cursor is drawn into the pixels: its shape's lines of the cell inverted (the
// whole cell for overwrite, the lower four lines for insert).
#include "terminal/sixel_encoder.h"

#include <algorithm>
#include <cstdlib>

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

// A colour channel, 0..255, in the percent sixel colours are given in.
int percent(std::uint32_t channel) { return static_cast<int>((channel * 100 + 127) / 255); }

}  // namespace

SixelEncoder::SixelEncoder(int cell_width, int cell_height, std::uint32_t ink)
    : width_(cell_width),
      height_(cell_height),
      colour_("#1;2;" + std::to_string(percent((ink >> 16) & 0xFFu)) + ";" + std::to_string(percent((ink >> 8) & 0xFFu)) +
              ";" + std::to_string(percent(ink & 0xFFu)) + "#1") {}

std::string SixelEncoder::image(const Cells& paint, int row, int c1, int c2) const {
  const int w = (c2 - c1 + 1) * width_;
  // Rows 1..24, and the bottom row with terminal rows below it: the image at the
  // cursor. The bottom row as the terminal's last: the whole screen's image from its
  // top left, with everything but these cells left unpainted.
  const bool bottom = row == kRows && !room_below_;
  const int top = bottom ? (kRows - 1) * height_ : 0;     // the cells' first pixel line in the image
  const int left = bottom ? (c1 - 1) * width_ : 0;        // their first pixel column
  std::string out = bottom ? std::string("\x1b[?80h") : std::string();
  out += kIntroducer;
  out += colour_;
  std::string sixels(static_cast<std::size_t>(w), '?');
  std::string offset;
  append_runs(offset, std::string(static_cast<std::size_t>(left), '?'));
  // The bands up to the last that paints anything; "-" before each but the first.
  std::string bands;
  std::size_t used_bands = 0;
  for (int band = 0; 6 * band < top + height_; ++band) {
    if (band > 0) bands += '-';
    if (6 * band + 5 < top) continue;  // above the cells: nothing painted
    bool any = false;
    for (int x = 0; x < w; ++x) {
      const Pattern p = paint[index(row, c1 + x / width_)];
      int bits = 0;
      for (int k = 0; k < 6 && p != 0; ++k) {
        const int y = 6 * band + k - top;
        if (y < 0 || y >= height_) continue;
        if (scaled_pixel(p, width_, height_, x % width_, y)) bits |= 1 << k;
      }
      sixels[static_cast<std::size_t>(x)] = static_cast<char>('?' + bits);
      any = any || bits != 0;
    }
    if (!any) continue;
    bands += offset;
    append_runs(bands, sixels.substr(0, sixels.find_last_not_of('?') + 1));
    used_bands = bands.size();
  }
  out.append(bands, 0, used_bands);
  out += "\x1b\\";
  if (bottom) out += "\x1b[?80l";
  return out;
}

std::string SixelEncoder::remove_images() {
  valid_ = false;
  return std::string(kRemove);
}

std::string SixelEncoder::frame(const ScreenState& state) {
  if (!valid_) changed_.reset();
  // Only the rows that may have changed are looked at; the others stay as shown.
  const ChangedRows::Rows rows = changed_.update(state);
  const auto changed = [&](int row) { return rows[static_cast<std::size_t>(row - 1)]; };
  Cells want = shown_;
  for (int row = 1; row <= kRows; ++row) {
    if (!changed(row)) continue;
    for (int column = 1; column <= kColumns; ++column) want[index(row, column)] = cell_pattern(state, row, column);
  }
  // The cursor: a block on a blank cell is a space on colour 7; else in the pixels.
  std::size_t text_cursor = kCells;
  if (state.cursor_visible) {
    const int column = std::min(state.cursor_column, kColumns);
    const std::size_t at = index(state.cursor_row, column);
    if (cell_pattern(state, state.cursor_row, column) == 0 && state.cursor_shape == CursorShape::kFullCell) {
      text_cursor = at;
    }
    if (changed(state.cursor_row)) want[at] ^= cursor_mask(state.cursor_shape);  // else shown so already
  }

  std::string out;
  if (!valid_) {
    // Every cell a space on the background, then images of the cells with pixels.
    out += "\x1b[?25l\x1b[0;97;40m\x1b[H\x1b[2J";
    for (int row = 1; row <= kRows; ++row) {
      out += row == 1 ? std::string() : cursor_to(row, 1);
      out.append(kColumns, ' ');
    }
    shown_.fill(0);
    text_cursor_ = kCells;
    valid_ = true;
  }
  // Where the terminal's cursor is (0: not known), and the shortest move to a cell.
  int at_row = 0;
  int at_column = 0;
  const auto move = [&](int row, int column) {
    std::string best = cursor_to(row, column);
    if (at_row == row && at_column > 0 && at_column != column) {
      const int n = std::abs(column - at_column);
      std::string rel = "\x1b[" + (n == 1 ? std::string() : std::to_string(n)) + (column > at_column ? "C" : "D");
      if (rel.size() < best.size()) best = std::move(rel);
    }
    if (at_row != row || at_column != column) out += best;
    at_row = row;
    at_column = column;
  };
  // Spaces first: one on colour 0 erases a cell some of whose lit pixels go off (then
  // painted whole), one on colour 7 is the cursor. Then the pixels each cell needs
  // painted: all its lit pixels where it was erased, else only the new ones.
  Cells paint{};
  bool cursor_pen = false;
  for (int row = 1; row <= kRows; ++row) {
    if (!changed(row)) continue;
    for (int column = 1; column <= kColumns; ++column) {
      const std::size_t i = index(row, column);
      const bool cursor = i == text_cursor;
      const bool erase = !cursor && ((shown_[i] & ~want[i]) != 0 || i == text_cursor_);
      if (cursor) {
        if (text_cursor_ != i) {
          move(row, column);
          out += "\x1b[47m ";
          cursor_pen = true;
          ++at_column;
        }
      } else if (erase) {
        move(row, column);
        if (cursor_pen) out += "\x1b[40m";
        cursor_pen = false;
        out += ' ';
        ++at_column;
        paint[i] = want[i];
      } else {
        paint[i] = want[i] & ~shown_[i];
      }
      if (at_column > kColumns) at_row = at_column = 0;  // waiting to wrap, or beyond
    }
  }
  if (cursor_pen) out += "\x1b[40m";
  const int max_cells = std::max(1, kMaxImageWidth / width_);
  for (int row = 1; row <= kRows; ++row) {
    if (!changed(row)) continue;
    for (int column = 1; column <= kColumns;) {
      if (paint[index(row, column)] == 0) {
        ++column;
        continue;
      }
      // One image up to the last cell to paint before a gap of more than kBridge
      // cells; the cells in a gap stay as they are.
      int end = column;
      for (int next = column + 1; next <= kColumns && next - column < max_cells; ++next) {
        if (next - end > kBridge) break;
        if (paint[index(row, next)] != 0) end = next;
      }
      if (row < kRows || room_below_) move(row, column);
      out += image(paint, row, column, end);
      at_row = at_column = 0;  // where an image leaves the cursor is not relied on
      column = end + 1;
    }
  }
  shown_ = want;
  text_cursor_ = text_cursor;
  return out;
}

}  // namespace torgen
