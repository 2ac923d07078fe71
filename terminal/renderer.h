// Renderer: the ScreenState as terminal bytes, one frame at a time, sending only what
// changed since the last frame.
//
// The text mode always goes out as characters (CharacterEncoder). The graphics mode
// goes out as characters too, unless the terminal can show pixels: then as kitty
// graphics images (KittyEncoder) or sixel images (SixelEncoder), as the start-up
// probe found (terminal/probe.h). Switching between characters and pixels takes the
// images off first.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "screen/screen_state.h"
#include "terminal/character_encoder.h"
#include "terminal/colours.h"
#include "terminal/pixel_encoder.h"
#include "terminal/probe.h"

namespace torgen {

class Renderer {
 public:
  // A renderer that shows both modes in characters.
  Renderer() = default;
  explicit Renderer(const PixelSupport& support) { set_pixel_support(support); }

  // Shows the graphics mode in pixels with `support` (characters for none), also
  // when only the cell size changed (a font zoom, another monitor); the next frame
  // takes the images shown so far off and is complete.
  void set_pixel_support(const PixelSupport& support);
  const PixelSupport& pixel_support() const { return support_; }
  // Writes characters for a terminal whose character set is Latin-1 (true) or UTF-8
  // (false, the default); the next frame is complete.
  void set_latin1(bool on);
  bool latin1() const { return characters_.latin1(); }
  // The terminal's number of rows (TIOCGWINSZ), for the pixel encoders.
  void set_terminal_rows(int rows);
  // The look of the characters: the terminal's own colours or the PC's (the
  // default); the pixels take theirs from the pixel support. The next frame is
  // complete.
  void set_colours(Colours colours);

  // The bytes that bring a terminal showing the last frame up to `state`: empty when
  // nothing changed. The first frame, and the first after invalidate(), is complete.
  std::string frame(const ScreenState& state);
  // Forgets what the terminal shows, so the next frame redraws everything (after a
  // resize, a stop and continue, or a notice).
  void invalidate();
  // The bytes that take every image off the terminal now (empty in characters);
  // the next frame is complete.
  std::string remove_images();
  // The fixed bytes that take every image of `protocol` off the terminal, for a
  // signal handler (empty for none).
  static std::string_view removal(PixelProtocol protocol);

 private:
  PixelSupport support_;
  CharacterEncoder characters_;
  std::unique_ptr<PixelEncoder> pixels_;
  bool in_pixels_ = false;  // the last frame went out in pixels
  std::string removal_;  // the images of an encoder replaced since, to take off
  bool latin1_ = false;
  int terminal_rows_ = ScreenState::kRows;
};

}  // namespace torgen
