// Renderer: turns the ScreenState into terminal bytes, sending only what changed
// since the last frame.
//
// The 80 x 25 screen sits at the terminal's top left. Text mode: each cell as the
// Unicode glyph of its code, light grey on black. Graphics mode: a cell whose 64
// pixels are exactly a glyph is sent as that character, white on black; any other
// cell (box edges, corners, a glyph crossed by an edge) as the nearest line-drawing
// or block character. No byte of screen content is ever sent as a control character.
#pragma once

#include <array>
#include <string>

#include "screen/screen_state.h"

namespace torgen {

class Renderer {
 public:
  // The bytes that bring a terminal showing the last frame up to `state`: empty when
  // nothing changed. The first frame, and the first after invalidate(), is complete.
  std::string frame(const ScreenState& state);
  // Forgets what the terminal shows, so the next frame redraws everything (after a
  // resize, a stop and continue, or a notice).
  void invalidate() { valid_ = false; }

 private:
  // One cell as the terminal shows it: a character and its colour (0 light grey,
  // 1 white; always 0 for a space, which looks the same in both). ch 0: unknown.
  struct Shown {
    char32_t ch = 0;
    std::uint8_t colour = 0;
    friend bool operator==(const Shown&, const Shown&) = default;
  };
  using ShownScreen = std::array<Shown, ScreenState::kRows * ScreenState::kColumns>;
  class FrameWriter;  // builds one frame (renderer.cpp)

  bool valid_ = false;
  ShownScreen sent_{};         // what the terminal shows
  int pen_ = -1;               // the colour the terminal writes in; -1 unknown
  int cursor_row_ = 0;         // where the terminal's cursor is; 0 unknown
  int cursor_column_ = 0;
  bool cursor_shown_ = false;  // meaningful only while valid_
  bool shape_known_ = false;
  CursorShape shape_ = CursorShape::kUnderline;
};

}  // namespace torgen
