// Code page 437 and Unicode: the glyph every byte 0..255 shows, and back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace torgen {

// The Unicode character of the glyph of `code`: 0x00 as a space, 0x01..0x1F and 0x7F
// as their graphic meanings (smiley ... house), never a control character.
char32_t cp437_to_unicode(std::uint8_t code);

// The code page 437 byte whose glyph is `ch`, or nothing when code page 437 lacks it.
// Printable ASCII maps to itself; control characters map to nothing.
std::optional<std::uint8_t> unicode_to_cp437(char32_t ch);

// Appends `ch` to `out` in UTF-8.
void append_utf8(std::string& out, char32_t ch);

}  // namespace torgen
