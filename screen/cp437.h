// Code page 437 and Unicode: the glyph every byte 0..255 shows, and back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace torgen {

// The Unicode character of the glyph of `code`: 0x00 as a space, 0x01..0x1F and 0x7F
// as their graphic meanings (smiley ... house), never a control character.
char32_t cp437_to_unicode(std::uint8_t code);

// The code page 437 byte whose glyph is `ch`, or nothing when code page 437 lacks it.
// Printable ASCII maps to itself; control characters map to nothing.
std::optional<std::uint8_t> unicode_to_cp437(char32_t ch);

// The well-formed UTF-8 character at the start of `s` into `ch`: its length, or 0 for none.
std::size_t utf8_length(std::string_view s, char32_t& ch);

// Appends `ch` to `out` in UTF-8.
void append_utf8(std::string& out, char32_t ch);

// A code page 437 text as the UTF-8 of its glyphs (never a control character).
std::string cp437_to_utf8(std::string_view text);

// A typed UTF-8 text in code page 437, each character as the keyboard maps it: a
// character the code page lacks, a control character (a tab becomes a blank) and a
// byte that is not UTF-8 give nothing.
std::string cp437_from_utf8(std::string_view utf8);

// Bytes from outside that are meant as UTF-8 (a file name, a command line argument)
// as UTF-8 without a control character: each well-formed character that is not a C0
// or C1 control or DEL stays; every other byte shows as its code page 437 glyph.
std::string shown_utf8(std::string_view bytes);

}  // namespace torgen
