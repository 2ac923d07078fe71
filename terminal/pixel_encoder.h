// PixelEncoder: the graphics mode sent as pixels, the interface the kitty and sixel
// encoders share (terminal/kitty_encoder.h, terminal/sixel_encoder.h).
//
// An encoder keeps what the terminal shows of each cell and sends only the cells
// whose pattern (terminal/screen_picture.h) changed, each scaled to the terminal's
// cell with nearest-neighbour steps, the 80 x 25 cells at the terminal's top left.
// Lit pixels are the terminal's colour 7 (PixelSupport::ink), the others show the
// cell's background, colour 0, as a blank cell does: the text mode's two colours in
// the PC's look. In the terminal's own colours (use_terminal_colours) lit pixels are
// its foreground's colour and the others show its own background.
#pragma once

#include <string>

#include "screen/screen_state.h"

namespace torgen {

class PixelEncoder {
 public:
  virtual ~PixelEncoder() = default;
  // The bytes that bring the terminal up to `state` (graphics mode): empty when
  // nothing changed. The first frame, and the first after invalidate(), is complete
  // and starts by removing every image the encoder showed before.
  virtual std::string frame(const ScreenState& state) = 0;
  // Forgets what the terminal shows; the next frame redraws everything.
  virtual void invalidate() = 0;
  // The bytes that take every image of this encoder off the terminal, now; the
  // encoder is invalid afterwards.
  virtual std::string remove_images() = 0;
  // The terminal's number of rows, as its window size says (25 when unknown): an
  // encoder may place the screen's bottom row differently when it is the terminal's.
  virtual void set_terminal_rows(int rows) { (void)rows; }
  // Characters an encoder writes go out for a Latin-1 terminal (true) or a UTF-8 one.
  virtual void set_latin1(bool on) { (void)on; }
  // Cells on the terminal's own background (SGR 49), whose colour is `paper`
  // (0xRRGGBB), rather than on colour 0; the ink is then the foreground's colour. The
  // next frame is complete.
  virtual void use_terminal_colours(std::uint32_t paper) = 0;
};

}  // namespace torgen
