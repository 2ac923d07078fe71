// SixelEncoder: the graphics mode as sixel images over cells of spaces, sending only
// the cells whose pixels (cursor included) changed.
//
// Bytes sent (DCS is ESC P, ST is ESC \, n decimal):
//   CSI ? 25 l                 hide the terminal's cursor (at a complete redraw)
//   CSI 0;97;40 m CSI H CSI 2 J   complete redraw: attributes, home, erase; then
//                              every cell a space on colour 0, the text mode's
//                              background, also where erasing does not use it (in
//                              the terminal's own colours CSI 0 m: its background)
//   CSI n;m H and spaces       a cell some of whose lit pixels go off is erased by a
//                              space written over it (which erases sixel pixels),
//                              then painted whole
//   CSI 47 m SP CSI 40 m       a block cursor on a blank cell: a space on colour 7,
//                              after the images where one covers its cell (in the
//                              terminal's own colours CSI 7 m SP CSI 27 m: reverse
//                              video, its foreground)
//   CSI n;m H, CSI n C / D     the cursor to the image's top left cell (rows 1..24)
//   CSI ? 80 h ... CSI ? 80 l  DECSDM around an image down to the bottom row, when
//                              that is the terminal's last row too (with rows below
//                              it, the bottom row's images go out like the others):
//                              xterm scrolls the screen after any image that reaches
//                              its bottom row (CSI ? 8452 h does not help), but not in
//                              sixel display mode, where an image starts at the
//                              screen's top left and moves no cursor. So that image
//                              covers the screen from its top left down to the bottom
//                              row, up to the bottom row's last cell to paint, and
//                              paints every cell in it; the other rows' images paint
//                              only the cells to its right.
//   DCS ; 1 q " 1;1 [;w;h] #1;2;r;g;b #1 <bands> ST
//       one image: square pixels, colour register 1 the ink (colour 7 as the
//       terminal showed it, in percent), defined, then selected (xterm's definition
//       does not select); P2 = 1: pixels not painted are transparent. Terminals
//       differ in what shows through them: xterm and foot keep what was there,
//       mlterm replaces every cell the image covers, text and older pixels alike. So
//       an image paints every cell it covers whole (all of its lit pixels), over a
//       cell first erased by a space where some of its pixels go off: both ways show
//       the cell as it is to be. One image covers the cells of a row that need
//       painting, over gaps of up to kBridge cells that need none (painted whole
//       too), never over the cursor's space. An image covers the bands it sends, six
//       lines each: where the last band reaches below the cells (a cell height not a
//       multiple of six), the raster w x h, the cells' size, is declared, so that it
//       covers no cell below them; else there is no declared size.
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
#include <functional>
#include <vector>

#include "terminal/colours.h"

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

std::string SixelEncoder::image(const Cells& paint, int r1, int r2, int c1, int c2) const {
  // Rows 1..24, and the bottom row with terminal rows below it: the image at the
  // cursor. Down to the bottom row as the terminal's last: the image from the screen's
  // top left, in sixel display mode.
  const bool display = r2 == kRows && !room_below_;
  const int w = (c2 - c1 + 1) * width_;
  const int h = (r2 - r1 + 1) * height_;
  std::string out = display ? std::string("\x1b[?80h") : std::string();
  std::string sixels(static_cast<std::size_t>(w), '?');
  // The bands up to the last that paints anything; "-" before each but the first.
  std::string bands;
  std::size_t used_bands = 0;
  int last_band = 0;
  for (int band = 0; 6 * band < h; ++band) {
    if (band > 0) bands += '-';
    bool any = false;
    for (int x = 0; x < w; ++x) {
      int bits = 0;
      for (int k = 0; k < 6; ++k) {
        const int y = 6 * band + k;
        if (y >= h) break;
        const Pattern p = paint[index(r1 + y / height_, c1 + x / width_)];
        if (p != 0 && scaled_pixel(p, width_, height_, x % width_, y % height_)) bits |= 1 << k;
      }
      sixels[static_cast<std::size_t>(x)] = static_cast<char>('?' + bits);
      any = any || bits != 0;
    }
    if (!any) continue;
    append_runs(bands, sixels.substr(0, sixels.find_last_not_of('?') + 1));
    used_bands = bands.size();
    last_band = band;
  }
  out += kIntroducer;
  // A last band that reaches below the cells would make the image cover the cells
  // under them too, where a terminal replaces what an image covers: the raster
  // declared, as wide and high as the cells, bounds it.
  if (6 * (last_band + 1) > h) {
    // Appended piece by piece: GCC 12 warns (-Wrestrict) about `";" + std::to_string(w)`
    // in a Release build.
    out += ';';
    out += std::to_string(w);
    out += ';';
    out += std::to_string(h);
  }
  out += colour_;
  out.append(bands, 0, used_bands);
  out += "\x1b\\";
  if (display) out += "\x1b[?80l";
  return out;
}

std::vector<SixelEncoder::Span> SixelEncoder::images(const std::array<bool, kCells>& needs, std::size_t text_cursor,
                                                     const std::function<bool(int)>& changed) const {
  std::vector<Span> spans;
  // The bottom row as the terminal's last: one image from the screen's top left down
  // to it, as wide as its last cell to paint.
  int covered = 0;  // the columns of every row that image covers
  if (!room_below_ && changed(kRows)) {
    for (int column = kColumns; column >= 1 && covered == 0; --column) {
      if (needs[index(kRows, column)]) covered = column;
    }
    if (covered > 0) spans.push_back(Span{1, kRows, 1, covered});
  }
  const int max_cells = std::max(1, kMaxImageWidth / width_);
  for (int row = 1; row <= kRows; ++row) {
    if (!changed(row)) continue;
    for (int column = covered + 1; column <= kColumns;) {
      if (!needs[index(row, column)]) {
        ++column;
        continue;
      }
      // One image up to the last cell to paint before a gap of more than kBridge
      // cells, or before the cursor's space.
      int end = column;
      for (int next = column + 1; next <= kColumns && next - column < max_cells; ++next) {
        if (next - end > kBridge || index(row, next) == text_cursor) break;
        if (needs[index(row, next)]) end = next;
      }
      spans.push_back(Span{row, row, column, end});
      column = end + 1;
    }
  }
  return spans;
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
    out += "\x1b[?25l";
    append_sgr(out, background_);
    out += "\x1b[H\x1b[2J";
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
  // The cells with lit pixels to paint: all of a cell erased by a space (below),
  // else the pixels that go on.
  std::array<bool, kCells> needs{};
  for (int row = 1; row <= kRows; ++row) {
    if (!changed(row)) continue;
    for (int column = 1; column <= kColumns; ++column) {
      const std::size_t i = index(row, column);
      if (i != text_cursor) needs[i] = (erased(i, want) ? want[i] : want[i] & ~shown_[i]) != 0;
    }
  }
  const std::vector<Span> spans = images(needs, text_cursor, changed);
  const auto covers = [&](std::size_t i) {
    const int row = static_cast<int>(i) / kColumns + 1;
    const int column = static_cast<int>(i) % kColumns + 1;
    return std::any_of(spans.begin(), spans.end(), [&](const Span& s) {
      return row >= s.r1 && row <= s.r2 && column >= s.c1 && column <= s.c2;
    });
  };
  const bool cursor_covered = text_cursor != kCells && covers(text_cursor);
  // Spaces first: one on colour 0 erases a cell some of whose lit pixels go off, one
  // on colour 7 is the cursor (after the images where one covers it). Then the
  // images, each painting every cell it covers whole, since a terminal may show
  // nothing of a covered cell but the image (mlterm).
  bool cursor_pen = false;
  for (int row = 1; row <= kRows; ++row) {
    if (!changed(row)) continue;
    for (int column = 1; column <= kColumns; ++column) {
      const std::size_t i = index(row, column);
      if (i == text_cursor) {
        if (text_cursor_ == i || cursor_covered) continue;
        move(row, column);
        append_sgr(out, cursor_on_);
        out += ' ';
        cursor_pen = true;
      } else if (erased(i, want)) {
        move(row, column);
        if (cursor_pen) append_sgr(out, cursor_off_);
        cursor_pen = false;
        out += ' ';
      } else {
        continue;
      }
      if (++at_column > kColumns) at_row = at_column = 0;  // waiting to wrap, or beyond
    }
  }
  if (cursor_pen) append_sgr(out, cursor_off_);
  for (const Span& span : spans) {
    if (span.r2 < kRows || room_below_) move(span.r1, span.c1);
    out += image(want, span.r1, span.r2, span.c1, span.c2);
    at_row = at_column = 0;  // where an image leaves the cursor is not relied on
  }
  if (cursor_covered) {
    move(static_cast<int>(text_cursor) / kColumns + 1, static_cast<int>(text_cursor) % kColumns + 1);
    append_sgr(out, cursor_on_);
    out += ' ';
    append_sgr(out, cursor_off_);
  }
  shown_ = want;
  text_cursor_ = text_cursor;
  return out;
}

}  // namespace torgen
