// Code page 437 and Unicode: the glyph table of the PC character set and its inverse.
//
// kGlyphs gives, for every byte, the Unicode character that looks like its glyph on a
// PC screen. Bytes 0x01..0x1F and 0x7F show their graphic meanings (smiley, card
// suits, arrows, house; the pointers 0x10 and 0x11 as U+25BA and U+25C4, the forms PC
// fonts carry), 0x00 shows as a space and 0xFF as a no-break space, so a renderer
// never has to send a control character.
//
// The inverse also takes common alternative spellings of a glyph (U+25C6 for the
// diamond 0x04, accented capitals for their plain letter, U+FFFD for the square
// bullet 0xFE), the same substitutions the Linux console's cp437 table makes. It is a
// table sorted at compile time and searched by halving; printable ASCII is answered
// directly. Whole texts go between code page 437 and UTF-8 by the same tables.
#include "screen/cp437.h"
#include "screen/utf8.h"

#include <algorithm>
#include <array>
#include <utility>

namespace torgen {
namespace {

constexpr std::array<char32_t, 256> kGlyphs = {
    // 0x00: blank, then the dingbats of the control code range
    U'\u0020', U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    // 0x20..0x7E: ASCII
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~',
    // 0x7F: house
    U'\u2302',
    // 0x80..0xAF: accented letters, currency, punctuation
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    // 0xB0..0xDF: shades, box drawing, blocks
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    // 0xE0..0xFF: Greek letters (0xE1 as the sharp s, its standard mapping, which is
    // the letter a German text means; beta maps back to it), mathematical signs,
    // square bullet, no-break space
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

struct Mapping {
  char32_t ch;
  std::uint8_t code;
};

// Other characters that stand for a glyph. None of them is the glyph character of
// another byte (U+00A5, which the console table also gives to '|', stays with 0x9D).
constexpr Mapping kAlternatives[] = {
    {U'\u25C6', 0x04}, {U'\u25B6', 0x10}, {U'\u25C0', 0x11}, {U'\u00A8', 0x22}, {U'\u00B8', 0x2C},
    {U'\u00AD', 0x2D}, {U'\u00C0', 0x41}, {U'\u00C1', 0x41}, {U'\u00C2', 0x41}, {U'\u00C3', 0x41},
    {U'\u00A9', 0x43}, {U'\u00C8', 0x45}, {U'\u00CA', 0x45}, {U'\u00CB', 0x45}, {U'\u00CC', 0x49},
    {U'\u00CD', 0x49}, {U'\u00CE', 0x49}, {U'\u00CF', 0x49}, {U'\u212A', 0x4B}, {U'\u00D2', 0x4F},
    {U'\u00D3', 0x4F}, {U'\u00D4', 0x4F}, {U'\u00D5', 0x4F}, {U'\u00AE', 0x52}, {U'\u00D9', 0x55},
    {U'\u00DA', 0x55}, {U'\u00DB', 0x55}, {U'\u00DD', 0x59}, {U'\uF804', 0x5F}, {U'\u00E3', 0x61},
    {U'\u00F5', 0x6F}, {U'\u00D7', 0x78}, {U'\u00FD', 0x79}, {U'\u212B', 0x8F}, {U'\u03B2', 0xE1},
    {U'\u03BC', 0xE6}, {U'\u00D8', 0xE8}, {U'\u2126', 0xEA}, {U'\u00F8', 0xED}, {U'\uFFFD', 0xFE},
};

constexpr std::size_t kInverseSize = 255 + std::size(kAlternatives);  // 0x00 is left out: a space is 0x20

// Every (character, byte) pair of the inverse, sorted by character.
constexpr std::array<Mapping, kInverseSize> make_inverse() {
  std::array<Mapping, kInverseSize> table{};
  std::size_t n = 0;
  for (unsigned code = 1; code < 256; ++code) table[n++] = {kGlyphs[code], static_cast<std::uint8_t>(code)};
  for (const Mapping& m : kAlternatives) table[n++] = m;
  std::sort(table.begin(), table.end(), [](const Mapping& a, const Mapping& b) { return a.ch < b.ch; });
  return table;
}

constexpr auto kInverse = make_inverse();

// Each character has one byte, so the inverse is a function.
constexpr bool characters_unique() {
  for (std::size_t i = 1; i < kInverse.size(); ++i)
    if (kInverse[i - 1].ch == kInverse[i].ch) return false;
  return true;
}
static_assert(characters_unique(), "a character stands for two glyphs");

// Whether `ch` is a C0 or C1 control character or DEL.
constexpr bool is_control(char32_t ch) { return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F); }

}  // namespace

std::size_t utf8_length(std::string_view s, char32_t& ch) {
  if (s.empty()) return 0;
  if (static_cast<std::uint8_t>(s[0]) < 0x80) {
    ch = static_cast<std::uint8_t>(s[0]);
    return 1;
  }
  const Utf8 u = decode_utf8(s, 0);
  if (u.state != Utf8::State::kOk) return 0;
  ch = u.ch;
  return u.length;
}

char32_t cp437_to_unicode(std::uint8_t code) { return kGlyphs[code]; }

std::optional<std::uint8_t> unicode_to_cp437(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return static_cast<std::uint8_t>(ch);
  if (is_control(ch)) return std::nullopt;
  const auto* it = std::lower_bound(kInverse.begin(), kInverse.end(), ch,
                                    [](const Mapping& m, char32_t c) { return m.ch < c; });
  if (it == kInverse.end() || it->ch != ch) return std::nullopt;
  return it->code;
}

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

std::string cp437_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) append_utf8(out, cp437_to_unicode(static_cast<std::uint8_t>(c)));
  return out;
}

std::string cp437_from_utf8(std::string_view utf8) {
  std::string out;
  while (!utf8.empty()) {
    char32_t ch = 0;
    const std::size_t length = utf8_length(utf8, ch);
    utf8.remove_prefix(std::max<std::size_t>(length, 1));
    if (length == 0) continue;
    if (ch == U'\t') ch = U' ';
    if (const std::optional<std::uint8_t> code = unicode_to_cp437(ch); code && *code >= 0x20) {
      out += static_cast<char>(*code);
    }
  }
  return out;
}

std::string shown_utf8(std::string_view bytes) {
  std::string out;
  while (!bytes.empty()) {
    char32_t ch = 0;
    const std::size_t length = utf8_length(bytes, ch);
    if (length > 0 && !is_control(ch)) {
      out += bytes.substr(0, length);
      bytes.remove_prefix(length);
    } else {
      append_utf8(out, cp437_to_unicode(static_cast<std::uint8_t>(bytes[0])));
      bytes.remove_prefix(1);
    }
  }
  return out;
}

}  // namespace torgen
