// Probe: what the terminal can show, found from its replies to the start-up queries.
//
// The queries go out with the keyboard protocol and cursor shape queries, before
// the primary device attributes request (CSI c) whose reply ends the wait, so a
// terminal that answers none of them costs no extra wait:
//   ESC _ G i=1,s=1,v=1,a=q,t=d,f=24;AAAA ESC \   kitty graphics: a one-pixel test
//       image, checked and not stored; the reply ESC _ G i=1;OK ESC \ means support
//   CSI 16 t    the cell size in pixels; reply CSI 6 ; height ; width t
//   CSI 14 t    the text area size in pixels; reply CSI 4 ; height ; width t
//   OSC 4 ; 7 ; ? ST   the colour of colour 7; reply OSC 4 ; 7 ; rgb:R/G/B (BEL or ST)
//   OSC 10 ; ? ST      the foreground's colour; reply OSC 10 ; rgb:R/G/B
//   OSC 11 ; ? ST      the background's colour; reply OSC 11 ; rgb:R/G/B
//   CSI > q     XTVERSION: the terminal's name and version; reply DCS > | text ST
//   CSI > c     secondary device attributes; reply CSI > type ; version ; rom c
// Sixel is attribute 4 of the primary device attributes reply CSI ? class ; attr... c.
// The character set: kEncodingQuery writes é as UTF-8 (two bytes) at the top left
// of the alternate screen and asks where the cursor went (CSI 6 n, reply
// CSI row ; column R); a UTF-8 terminal shows one character and reports column 2, a
// terminal with one byte a character (Latin-1) shows two and reports column 3. The
// row is erased again.
//
// The choice: kitty graphics where the test image was accepted, else sixel where
// attribute 4 is there; the cell size from CSI 16 t, else the text area divided by
// the grid (TIOCGWINSZ rows and columns), else the pixel size TIOCGWINSZ reports
// divided by the grid. Without a protocol or a cell of at least 8 x 8 pixels:
// characters. Then the terminal's row in the quirk table (terminal_quirks), found by
// its name or its secondary attributes, has the last word. Lit pixels take colour 7,
// white when the terminal does not tell it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "terminal/colours.h"
#include "terminal/terminal_reply.h"

namespace torgen {

enum class PixelProtocol : std::uint8_t { kNone, kKitty, kSixel };

// How the graphics mode can be shown: a protocol and the terminal's cell in pixels.
struct PixelSupport {
  PixelProtocol protocol = PixelProtocol::kNone;
  int cell_width = 0;
  int cell_height = 0;
  // The colour of lit pixels (0xRRGGBB): the one the terminal gives colour 7, or in its
  // own colours its foreground's. Pixels that are off are the cell's own background.
  std::uint32_t ink = 0xFFFFFF;
  // The terminal's own colours: the cells on its background, whose colour is `paper`,
  // and `ink` its foreground's; else the PC's: colour 7 on colour 0.
  bool own_colours = false;
  std::uint32_t paper = 0;
  bool pixels() const { return protocol != PixelProtocol::kNone; }
  friend bool operator==(const PixelSupport&, const PixelSupport&) = default;
};

// The image id of the kitty graphics query.
inline constexpr int kProbeImageId = 1;
// The queries, sent before the others of the start-up round trip.
inline constexpr std::string_view kProbeQueries =
    "\x1b_Gi=1,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[16t\x1b[14t\x1b]4;7;?\x1b\\\x1b]10;?\x1b\\\x1b]11;?\x1b\\"
    "\x1b[>q\x1b[>c";
// Asked again when the window changes size without telling its pixels: the cell and
// text area sizes, and the device attributes request whose reply ends the wait.
inline constexpr std::string_view kCellQuery = "\x1b[16t\x1b[14t\x1b[c";

// The character set query, sent after kProbeQueries (see above).
inline constexpr std::string_view kEncodingQuery = "\x1b[H\xC3\xA9\x1b[6n\x1b[H\x1b[K";

// The terminal's size as TIOCGWINSZ gives it.
struct WindowSize {
  int rows = 0;
  int columns = 0;
  int x_pixels = 0;
  int y_pixels = 0;
};

// What torgen uses on a terminal, where that is not what its replies claim.
enum class QuirkUse : std::uint8_t {
  kCharacters,  // the graphics mode as characters
  kSixel,       // sixel, where the device attributes list it, else characters
};

// One row of the quirk table: a terminal known by its XTVERSION name (a prefix, any
// letter case) or by the type in its secondary device attributes (-1: not used).
struct TerminalQuirk {
  std::string_view name;
  int secondary_type;
  std::string_view claims;  // what its replies say
  QuirkUse uses;
  std::string_view reason;
  std::string_view test;  // the test that shows it
};

// The table, one row per terminal.
std::span<const TerminalQuirk> terminal_quirks();

// Collects the replies that tell about graphics, then decides.
class Probe {
 public:
  // Takes note of one reply the key decoder found.
  void note(const TerminalReply& reply);
  // The look the pixels are to take (the terminal's own colours by default).
  void use_colours(Colours colours) { colours_ = colours; }
  // The pixel support these replies and the window size give.
  PixelSupport decide(const WindowSize& window) const;
  // Forgets the cell and text area sizes (the window changed size): they are asked
  // again, or taken from the window.
  void forget_sizes();
  // Whether the terminal offered a pixel protocol at all (the cell size aside).
  bool pixel_capable() const { return kitty_ || sixel_; }
  // The quirk table's row for this terminal, or null.
  const TerminalQuirk* quirk() const;
  // The terminal's name and version as XTVERSION gave them (empty when not told).
  const std::string& version() const { return version_; }
  // Whether the cursor position report showed a terminal with one byte a character,
  // taken as Latin-1; false (UTF-8) without a report.
  bool latin1() const { return report_row_ == 1 && report_column_ == 3; }

 private:
  bool kitty_ = false;
  bool sixel_ = false;
  int cell_width_ = 0;
  int cell_height_ = 0;
  int area_width_ = 0;
  int area_height_ = 0;
  std::uint32_t ink_ = 0xFFFFFF;
  Colours colours_ = Colours::kTerminal;
  std::optional<std::uint32_t> foreground_;  // OSC 10's answer
  std::optional<std::uint32_t> background_;  // OSC 11's answer
  int secondary_type_ = -1;
  std::string version_;
  int report_row_ = 0;
  int report_column_ = 0;
};

}  // namespace torgen
