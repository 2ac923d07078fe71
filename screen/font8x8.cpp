// The 8 x 8 glyphs of code page 437, served from the table that tools/fontgen.cpp
// rasterised from the "Px437 IBM CGA" font (screen/font8x8_data.inc).
#include "screen/font8x8.h"

namespace torgen {
namespace {

constexpr std::array<Glyph, 256> kFont = {{
#include "screen/font8x8_data.inc"
}};

}  // namespace

const Glyph& glyph(std::uint8_t code) { return kFont[code]; }

}  // namespace torgen
