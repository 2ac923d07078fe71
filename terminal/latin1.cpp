// Latin-1: the glyphs of code page 437 (and the renderer's box-drawing and block
// characters) as a terminal with the ISO 8859-1 character set and the DEC special
// graphics set can show them.
//
// Sources: the code page 437 glyphs are those of screen/cp437.cpp (Unicode's mapping of
// the PC character set); ISO 8859-1 is Unicode's first 256 code points, printable at
// 0x20..0x7E and 0xA0..0xFF; the DEC special graphics set is that of the VT100 (DEC
// VT100 User Guide, "Special Graphics Characters"; xterm's control sequences document,
// "DEC Special Character and Line Drawing Set"), designated by ESC ( 0:
//   0x60 ◆  a ▒  f °  g ±  j ┘  k ┐  l ┌  m └  n ┼  o ⎺  p ⎻  q ─  r ⎼  s ⎽
//   t ├  u ┤  v ┴  w ┬  x │  y ≤  z ≥  { π  | ≠  } £  ~ ·
// (b..e, h and i are the control pictures HT, FF, CR, LF, NL and VT, 0x5F is blank.)
//
// The choice, in order: ASCII and what code page 437 shares with Latin-1 (its accented
// letters, ß, ¢ £ ¥ ª º ¿ ¬ ½ ¼ ¡ « » ± ÷ ° · ² µ ¶ § and the no-break space) as
// themselves; lines, corners and tees, single and double, as the DEC set's single
// lines with the same arms; shades and blocks as its checkerboard; ≤ ≥ π ◆ from the
// DEC set; the rest as a letter or sign of ASCII or Latin-1 that looks the same or
// stands for the same (φ as ø, arrows as < > ^ v).
#include "terminal/latin1.h"

#include <algorithm>
#include <array>

namespace torgen {
namespace {

struct Entry {
  char32_t ch;
  Latin1Glyph glyph;
};

// A byte of the DEC special graphics set; an ASCII or Latin-1 byte.
constexpr Latin1Glyph dec(char byte) { return {static_cast<std::uint8_t>(byte), true}; }
constexpr Latin1Glyph text(char byte) { return {static_cast<std::uint8_t>(byte), false}; }
constexpr Latin1Glyph latin1(unsigned byte) { return {static_cast<std::uint8_t>(byte), false}; }

// Every glyph that is neither ASCII nor Latin-1, by Unicode character.
constexpr Entry kEntries[] = {
    // Code page 437 0x01..0x1F and 0x7F: the dingbats of the control code range.
    {U'\u263A', text('o')},     // ☺
    {U'\u263B', text('O')},     // ☻
    {U'\u2665', text('*')},     // ♥
    {U'\u2666', dec('`')},      // ♦ as the DEC diamond ◆
    {U'\u2663', text('*')},     // ♣
    {U'\u2660', text('*')},     // ♠
    {U'\u2022', latin1(0xB7)},  // • as the middle dot ·
    {U'\u25D8', text('#')},     // ◘
    {U'\u25CB', text('o')},     // ○
    {U'\u25D9', text('O')},     // ◙
    {U'\u2642', text('o')},     // ♂
    {U'\u2640', text('+')},     // ♀
    {U'\u266A', text('d')},     // ♪
    {U'\u266B', text('d')},     // ♫
    {U'\u263C', text('*')},     // ☼
    {U'\u25BA', text('>')},     // ►
    {U'\u25C4', text('<')},     // ◄
    {U'\u2195', text('|')},     // ↕
    {U'\u203C', text('!')},     // ‼
    {U'\u25AC', text('-')},     // ▬
    {U'\u21A8', text('|')},     // ↨
    {U'\u2191', text('^')},     // ↑
    {U'\u2193', text('v')},     // ↓
    {U'\u2192', text('>')},     // →
    {U'\u2190', text('<')},     // ←
    {U'\u221F', dec('m')},      // ∟ as the corner └
    {U'\u2194', text('-')},     // ↔
    {U'\u25B2', text('^')},     // ▲
    {U'\u25BC', text('v')},     // ▼
    {U'\u2302', text('^')},     // ⌂
    // 0x80..0xAF: the letters and signs Latin-1 lacks.
    {U'\u20A7', text('P')},  // ₧
    {U'\u0192', text('f')},  // ƒ
    {U'\u2310', text('-')},  // ⌐
    // 0xB0..0xDF: shades, lines and blocks.
    {U'\u2591', dec('a')},  // ░
    {U'\u2592', dec('a')},  // ▒
    {U'\u2593', dec('a')},  // ▓
    {U'\u2502', dec('x')},  // │
    {U'\u2524', dec('u')},  // ┤
    {U'\u2561', dec('u')},  // ╡
    {U'\u2562', dec('u')},  // ╢
    {U'\u2556', dec('k')},  // ╖
    {U'\u2555', dec('k')},  // ╕
    {U'\u2563', dec('u')},  // ╣
    {U'\u2551', dec('x')},  // ║
    {U'\u2557', dec('k')},  // ╗
    {U'\u255D', dec('j')},  // ╝
    {U'\u255C', dec('j')},  // ╜
    {U'\u255B', dec('j')},  // ╛
    {U'\u2510', dec('k')},  // ┐
    {U'\u2514', dec('m')},  // └
    {U'\u2534', dec('v')},  // ┴
    {U'\u252C', dec('w')},  // ┬
    {U'\u251C', dec('t')},  // ├
    {U'\u2500', dec('q')},  // ─
    {U'\u253C', dec('n')},  // ┼
    {U'\u255E', dec('t')},  // ╞
    {U'\u255F', dec('t')},  // ╟
    {U'\u255A', dec('m')},  // ╚
    {U'\u2554', dec('l')},  // ╔
    {U'\u2569', dec('v')},  // ╩
    {U'\u2566', dec('w')},  // ╦
    {U'\u2560', dec('t')},  // ╠
    {U'\u2550', dec('q')},  // ═
    {U'\u256C', dec('n')},  // ╬
    {U'\u2567', dec('v')},  // ╧
    {U'\u2568', dec('v')},  // ╨
    {U'\u2564', dec('w')},  // ╤
    {U'\u2565', dec('w')},  // ╥
    {U'\u2559', dec('m')},  // ╙
    {U'\u2558', dec('m')},  // ╘
    {U'\u2552', dec('l')},  // ╒
    {U'\u2553', dec('l')},  // ╓
    {U'\u256B', dec('n')},  // ╫
    {U'\u256A', dec('n')},  // ╪
    {U'\u2518', dec('j')},  // ┘
    {U'\u250C', dec('l')},  // ┌
    {U'\u2588', dec('a')},  // █
    {U'\u2584', dec('a')},  // ▄
    {U'\u258C', dec('a')},  // ▌
    {U'\u2590', dec('a')},  // ▐
    {U'\u2580', dec('a')},  // ▀
    // 0xE0..0xFE: Greek letters and mathematical signs.
    {U'\u03B1', text('a')},     // α
    {U'\u0393', text('G')},     // Γ
    {U'\u03C0', dec('{')},      // π
    {U'\u03A3', text('S')},     // Σ
    {U'\u03C3', text('s')},     // σ
    {U'\u03C4', text('t')},     // τ
    {U'\u03A6', text('O')},     // Φ
    {U'\u0398', text('O')},     // Θ
    {U'\u03A9', text('O')},     // Ω
    {U'\u03B4', text('d')},     // δ
    {U'\u221E', text('8')},     // ∞
    {U'\u03C6', latin1(0xF8)},  // φ as ø
    {U'\u03B5', text('e')},     // ε
    {U'\u2229', text('n')},     // ∩
    {U'\u2261', text('=')},     // ≡
    {U'\u2265', dec('z')},      // ≥
    {U'\u2264', dec('y')},      // ≤
    {U'\u2320', text('(')},     // ⌠
    {U'\u2321', text(')')},     // ⌡
    {U'\u2248', text('~')},     // ≈
    {U'\u2219', latin1(0xB7)},  // ∙ as ·
    {U'\u221A', text('v')},     // √
    {U'\u207F', text('n')},     // ⁿ
    {U'\u25A0', text('#')},     // ■
    // The renderer's own characters for the graphics mode: half lines and the
    // one-eighth blocks along a cell's border.
    {U'\u2574', dec('q')},  // ╴
    {U'\u2575', dec('x')},  // ╵
    {U'\u2576', dec('q')},  // ╶
    {U'\u2577', dec('x')},  // ╷
    {U'\u2594', dec('o')},  // ▔ as scan line 1 ⎺
    {U'\u2581', dec('s')},  // ▁ as scan line 9 ⎽
    {U'\u258F', dec('x')},  // ▏
    {U'\u2595', dec('x')},  // ▕
};

constexpr auto sorted_entries() {
  std::array<Entry, std::size(kEntries)> table{};
  std::copy(std::begin(kEntries), std::end(kEntries), table.begin());
  std::sort(table.begin(), table.end(), [](const Entry& a, const Entry& b) { return a.ch < b.ch; });
  return table;
}

constexpr auto kSorted = sorted_entries();

constexpr bool characters_unique() {
  for (std::size_t i = 1; i < kSorted.size(); ++i) {
    if (kSorted[i - 1].ch == kSorted[i].ch) return false;
  }
  return true;
}
static_assert(characters_unique(), "a character has two entries");

}  // namespace

Latin1Glyph latin1_glyph(char32_t ch) {
  if ((ch >= 0x20 && ch < 0x7F) || (ch >= 0xA0 && ch <= 0xFF)) return latin1(static_cast<unsigned>(ch));
  const auto* it =
      std::lower_bound(kSorted.begin(), kSorted.end(), ch, [](const Entry& e, char32_t c) { return e.ch < c; });
  if (it == kSorted.end() || it->ch != ch) return {};
  return it->glyph;
}

}  // namespace torgen
