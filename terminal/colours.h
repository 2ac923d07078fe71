// Colours: the two looks of the screen, and the SGR parameters each is written in.
//
// The PC shows light grey on black, its bright text white. By default the screen
// takes the terminal's own colours instead: the PC's black is the terminal's
// background (SGR 49), its grey the terminal's foreground (SGR 39), its white that
// foreground in bold (SGR 1), so that a light theme shows dark on light. With
// TORGEN_COLORS=pc the screen keeps the PC's look: colour 7, bright white and colour 0
// (SGR 37, 97, 40).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace torgen {

enum class Colours : std::uint8_t { kTerminal, kPc };

// The look TORGEN_COLORS's value asks for: "pc" the PC's; any other value, or none
// (null), the terminal's.
Colours colours_named(const char* value);

// The SGR parameters (between CSI and m) the character encoder writes its cells in.
struct Pens {
  std::string grey;      // attributes reset, the text mode's colour
  std::string white;     // attributes reset, the graphics mode's glyphs
  std::string to_grey;   // from white to grey
  std::string to_white;  // from grey to white
  std::string hidden;    // attributes reset, characters in the background's colour
  std::string cursor;    // from hidden: a space in the colour of lit pixels
  std::string uncursor;  // from the cursor's colour back to hidden
};

// The PC's pens: light grey and white on colour 0; hidden characters colour 0 on
// colour 0, the cursor's space on colour 7.
Pens pc_pens();
// The terminal's own: its foreground, bold, on its background; hidden characters in
// `paper` (0xRRGGBB, the background's colour) and the cursor's space on `ink` (the
// foreground's), both as direct colours, since no SGR names them.
Pens terminal_pens(std::uint32_t ink, std::uint32_t paper);

// Appends the graphic rendition `parameters`: CSI parameters m.
void append_sgr(std::string& out, std::string_view parameters);

}  // namespace torgen
