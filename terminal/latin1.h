// Latin-1: how a terminal whose character set is ISO 8859-1 (one byte a character,
// not UTF-8) shows the glyphs of the picture.
//
// Such a terminal shows printable ASCII and the bytes 0xA0..0xFF as themselves, and,
// after ESC ( 0, the DEC special graphics set in place of 0x5F..0x7E (box-drawing
// lines and a few signs); ESC ( B brings ASCII back. Bytes 0x80..0x9F are C1 control
// characters there and are never sent.
#pragma once

#include <cstdint>
#include <string_view>

namespace torgen {

// One glyph as a Latin-1 terminal shows it: a byte, either ASCII or Latin-1 (0x20..0x7E,
// 0xA0..0xFF), or a byte of the DEC special graphics set (0x5F..0x7E with `graphics`).
struct Latin1Glyph {
  std::uint8_t byte = '?';
  bool graphics = false;
  friend bool operator==(const Latin1Glyph&, const Latin1Glyph&) = default;
};

// Designates the DEC special graphics set, and ASCII again, as the set of GL (G0).
inline constexpr std::string_view kDecGraphicsOn = "\x1b(0";
inline constexpr std::string_view kDecGraphicsOff = "\x1b(B";

// The closest a Latin-1 terminal can show of the glyph `ch` (a Unicode character that
// stands for a code page 437 glyph, or a box-drawing or one-eighth block character):
// the same character where ASCII, Latin-1 or the DEC special graphics set has it;
// else the nearest line or sign of the DEC set, the base letter, or a plain ASCII
// look-alike. Characters outside that repertoire give '?'.
Latin1Glyph latin1_glyph(char32_t ch);

// Whether the DEC special graphics byte `byte` (0x5F..0x7E) stands for another
// character than its ASCII self, so that ASCII must be designated to show it as ASCII.
inline bool differs_in_dec_graphics(std::uint8_t byte) { return byte >= 0x5F && byte <= 0x7E; }

}  // namespace torgen
