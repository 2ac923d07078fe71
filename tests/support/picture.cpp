// Text pictures of a ScreenState: cells as UTF-8 glyph rows, pixels as '#' and '.'.
#include "support/picture.h"

#include <bit>

#include "screen/cp437.h"

namespace torgen::test {
namespace {

// Appends `ch` to `out` in UTF-8.
void append_utf8(std::string& out, char32_t ch) {
  const auto u = static_cast<std::uint32_t>(ch);
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

}  // namespace

std::string text_picture(const ScreenState& state, int row1, int row2) {
  std::string out;
  for (int row = row1; row <= row2; ++row) {
    std::string line;
    for (int column = 1; column <= ScreenState::kColumns; ++column)
      append_utf8(line, cp437_to_unicode(state.cell(row, column).code));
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
  const int x = 8 * (column - 1);
  const int y = 8 * (row - 1);
  return pixel_picture(state, x, y, x + 7, y + 7);
}

int lit_pixels(const ScreenState& state) {
  int count = 0;
  for (std::uint8_t byte : state.pixels) count += std::popcount(byte);
  return count;
}

}  // namespace torgen::test
