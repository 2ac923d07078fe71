// Text pictures of a ScreenState for tests: what a user would see, as strings.
//
// text_picture shows text mode cells as their code page 437 glyphs in UTF-8, one line
// a row, trailing blanks removed, rows joined with '\n' (the same form as
// VtermScreen::text(), so a model and a terminal emulator compare directly).
// pixel_picture shows the pixel plane as rows of '#' (pixel on) and '.' (off), rows
// joined with '\n'.
#pragma once

#include <cstdint>
#include <string>

#include "screen/screen_state.h"

namespace torgen::test {

// Rows row1..row2 (1-based, inclusive) of the text cells; attributes are not shown.
std::string text_picture(const ScreenState& state, int row1, int row2);

// What a graphics-mode screen shows: each cell as its character when its 64 pixels
// are exactly the glyph of a printable ASCII character, else '#'. Rows row1..row2,
// trailing blanks removed, joined with '\n'.
std::string graphics_text(const ScreenState& state, int row1, int row2);

// The pixels x1..x2, y1..y2 (inclusive), one line of '#' and '.' per pixel line.
std::string pixel_picture(const ScreenState& state, int x1, int y1, int x2, int y2);

// The 8 x 8 pixels of the cell at (row, column) as a pixel picture.
std::string cell_picture(const ScreenState& state, int row, int column);

// The 8 x 8 glyph of `code` in the font as a pixel picture.
std::string glyph_picture(std::uint8_t code);

// The number of pixels that are on in the whole plane.
int lit_pixels(const ScreenState& state);

}  // namespace torgen::test
