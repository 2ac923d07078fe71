// Probe: what the terminal can show, found from its replies to the start-up queries.
//
// The queries go out with the keyboard protocol and cursor shape queries, before
// the primary device attributes request (CSI c) whose reply ends the wait, so a
// terminal that answers none of them costs no extra wait:
//   ESC _ G i=1,s=1,v=1,a=q,t=d,f=24;AAAA ESC \   kitty graphics: a one-pixel test
//       image, checked and not stored; the reply ESC _ G i=1;OK ESC \ means support
//   CSI 16 t    the cell size in pixels; reply CSI 6 ; height ; width t
//   CSI 14 t    the text area size in pixels; reply CSI 4 ; height ; width t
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
// divided by the grid. Without a protocol or a plausible cell size: characters.
#pragma once

#include <cstdint>
#include <string_view>

#include "keyboard/key_decoder.h"

namespace torgen {

enum class PixelProtocol : std::uint8_t { kNone, kKitty, kSixel };

// How the graphics mode can be shown: a protocol and the terminal's cell in pixels.
struct PixelSupport {
  PixelProtocol protocol = PixelProtocol::kNone;
  int cell_width = 0;
  int cell_height = 0;
  // The colour the terminal gives colour 7 (0xRRGGBB): the colour of lit pixels. Pixels
  // that are off are the cell's own background.
  std::uint32_t ink = 0xFFFFFF;
  bool pixels() const { return protocol != PixelProtocol::kNone; }
  friend bool operator==(const PixelSupport&, const PixelSupport&) = default;
};

// The image id of the kitty graphics query.
inline constexpr int kProbeImageId = 1;
// The queries, sent before the others of the start-up round trip.
inline constexpr std::string_view kProbeQueries =
    "\x1b_Gi=1,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\\x1b[16t\x1b[14t";

// The character set query, sent after kProbeQueries (see above).
inline constexpr std::string_view kEncodingQuery = "\x1b[H\xC3\xA9\x1b[6n\x1b[H\x1b[K";

// The terminal's size as TIOCGWINSZ gives it.
struct WindowSize {
  int rows = 0;
  int columns = 0;
  int x_pixels = 0;
  int y_pixels = 0;
};

// Collects the replies that tell about graphics, then decides.
class Probe {
 public:
  // Takes note of one reply the key decoder found; other input is ignored.
  void note(const DecodedInput& input);
  // The pixel support these replies and the window size give.
  PixelSupport decide(const WindowSize& window) const;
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
  int report_row_ = 0;
  int report_column_ = 0;
};

}  // namespace torgen
