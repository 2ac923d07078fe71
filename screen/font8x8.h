// The 8 x 8 glyphs of code page 437 for the graphics mode.
#pragma once

#include <array>
#include <cstdint>

namespace torgen {

using Glyph = std::array<std::uint8_t, 8>;  // eight pixel lines, top first, leftmost pixel in bit 7

// The glyph of character code `code`.
const Glyph& glyph(std::uint8_t code);

}  // namespace torgen
