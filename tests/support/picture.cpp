// Text pictures of a ScreenState: cells as UTF-8 glyph rows, pixels as '#' and '.'.
#include "support/picture.h"

#include <bit>

#include "screen/cp437.h"
#include "screen/font8x8.h"

namespace torgen::test {
namespace {

}  // namespace

std::string text_picture(const ScreenState& state, int row1, int row2) {
  std::string out;
  for (int row = row1; row <= row2; ++row) {
    std::string line;
    for (int column = 1; column <= ScreenState::kColumns; ++column)
      append_utf8(line, cp437_to_unicode(state.cell(row, column).code));
    // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    if (row != row1) out += '\n';
    out += line;
  }
  return out;
}

std::string pixel_picture(const ScreenState& state, int x1, int y1, int x2, int y2) {
  std::string out;
  for (int y = y1; y <= y2; ++y) {
    if (y != y1) out += '\n';
    for (int x = x1; x <= x2; ++x) out += state.pixel(x, y) ? '#' : '.';
  }
  return out;
}

std::string cell_picture(const ScreenState& state, int row, int column) {
  // Cells count from 1 and pixels from 0: cell (2, 3) starts at x = 16, y = 8.
  const int x = 8 * (column - 1);
  const int y = 8 * (row - 1);
  return pixel_picture(state, x, y, x + 7, y + 7);
}

int lit_pixels(const ScreenState& state) {
  int count = 0;
  // Each bit of a plane byte is one pixel, so the set bits add up to the lit pixels.
  for (std::uint8_t byte : state.pixels) count += std::popcount(byte);
  return count;
}

std::string glyph_picture(std::uint8_t code) {
  std::string out;
  for (int line = 0; line < 8; ++line) {
    if (line) out += '\n';
    // Bit 7 is the leftmost pixel: a glyph line of 0x80 gives "#.......".
    for (int x = 0; x < 8; ++x) out += (glyph(code)[static_cast<std::size_t>(line)] >> (7 - x)) & 1 ? '#' : '.';
  }
  return out;
}

std::string graphics_text(const ScreenState& state, int row1, int row2) {
  std::string out;
  for (int row = row1; row <= row2; ++row) {
    std::string line;
    for (int column = 1; column <= ScreenState::kColumns; ++column) {
      // Stays '#' when no glyph matches, so a real '#' and an unknown cell look the same in the
      // result.
      char shown = '#';
      // Codes are tried upwards and the first match wins; if two glyphs were alike, the lower code
      // would be shown.
      for (int code = 0x20; code <= 0x7E; ++code) {
        const Glyph& g = glyph(static_cast<std::uint8_t>(code));
        bool same = true;
        for (int y = 0; y < 8 && same; ++y) same = state.cell_line(row, column, y) == g[static_cast<std::size_t>(y)];
        if (same) {
          shown = static_cast<char>(code);
          break;
        }
      }
      line += shown;
    }
    line.erase(line.find_last_not_of(' ') + 1);
    if (row != row1) out += '\n';
    out += line;
  }
  return out;
}

}  // namespace torgen::test
