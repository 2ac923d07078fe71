// The 8 x 8 font of the graphics mode, seen as pixel pictures of single glyphs.
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "screen/font8x8.h"
#include "support/picture.h"

namespace torgen {
namespace {

using test::glyph_picture;

// Compares glyphs of the font with hand-drawn pictures, one parameterized test run for each case,
// and then checks all 256 codes by their row bytes. In a picture each character is a pixel, '#'
// for a lit one, and the eight rows are joined by line ends with none after the last. The bulk
// tests split the codes in two: three that must be blank, and the rest, which must light
// something.
struct GlyphCase {
  std::uint8_t code;
  const char* picture;
};

// How a case shows in test listings and failure messages.
[[maybe_unused]] void PrintTo(const GlyphCase& c, std::ostream* os) { *os << "code " << int{c.code}; }

class FontGlyph : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(FontGlyph, LooksLikeThePcCharacter) { EXPECT_EQ(glyph_picture(GetParam().code), GetParam().picture); }

// The letter leaves its bottom row and its two right columns dark, so that neighbouring characters
// stay apart. The two line glyphs run to the edges of the cell instead: a dark pixel at either end
// would show as a gap in a drawn frame.
INSTANTIATE_TEST_SUITE_P(Font, FontGlyph,
                         ::testing::Values(
                             GlyphCase{'A',
                                       "..##....\n"
                                       ".####...\n"
                                       "##..##..\n"
                                       "##..##..\n"
                                       "######..\n"
                                       "##..##..\n"
                                       "##..##..\n"
                                       "........"},
                             GlyphCase{0x01,  // smiley
                                       ".######.\n"
                                       "#......#\n"
                                       "#.#..#.#\n"
                                       "#......#\n"
                                       "#.####.#\n"
                                       "#..##..#\n"
                                       "#......#\n"
                                       ".######."},
                             GlyphCase{0xC4,  // horizontal line: joins its neighbours
                                       "........\n"
                                       "........\n"
                                       "........\n"
                                       "........\n"
                                       "########\n"
                                       "........\n"
                                       "........\n"
                                       "........"},
                             GlyphCase{0xB3,  // vertical line: joins the rows above and below
                                       "...##...\n"
                                       "...##...\n"
                                       "...##...\n"
                                       "...##...\n"
                                       "...##...\n"
                                       "...##...\n"
                                       "...##...\n"
                                       "...##..."}));

TEST(Font, BlanksAndTheFullBlock) {
  for (int code : {0x00, 0x20, 0xFF}) {
    for (std::uint8_t line : glyph(static_cast<std::uint8_t>(code))) EXPECT_EQ(line, 0) << "code " << code;
  }
  // Each of the eight rows is one byte, so 0xFF lights the full width.
  for (std::uint8_t line : glyph(0xDB)) EXPECT_EQ(line, 0xFF);
}

TEST(Font, EveryOtherCodeHasAGlyph) {
  for (int code = 0; code < 256; ++code) {
    // These are the three codes that the test above requires to be blank.
    if (code == 0x00 || code == 0x20 || code == 0xFF) continue;
    int lit = 0;
    // Adds up the lit pixels over the rows: the line glyph 0xC4 has one full row and gives 8, 0xB3
    // has two pixels in each of eight rows and gives 16.
    for (std::uint8_t line : glyph(static_cast<std::uint8_t>(code))) lit += std::popcount(line);
    EXPECT_GT(lit, 0) << "code " << code;
  }
}

}  // namespace
}  // namespace torgen
