// SixelEncoder: the graphics mode as sixel images.
//
// The changed cells of a row, where they lie side by side, go out as one image at
// their position; every pixel of it is painted, black or white. The cursor is drawn
// into its cell's pixels (inverted lines of its shape), so that it looks the same on
// every sixel terminal whatever the terminal does with its own cursor over an image;
// the terminal's cursor stays hidden.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "terminal/pixel_encoder.h"
#include "terminal/screen_picture.h"

namespace torgen {

class SixelEncoder final : public PixelEncoder {
 public:
  SixelEncoder(int cell_width, int cell_height) : width_(cell_width), height_(cell_height) {}
  std::string frame(const ScreenState& state) override;
  void invalidate() override { valid_ = false; }
  std::string remove_images() override;
  void set_terminal_rows(int rows) override { room_below_ = rows > ScreenState::kRows; }

  // What remove_images() sends: erase the screen (which erases sixel pixels), and
  // sixel display mode off in case a signal cut an image of the bottom row short.
  static constexpr std::string_view kRemove = "\x1b[0m\x1b[H\x1b[2J\x1b[?80l";
  // The widest image in pixels; xterm draws no more than 1000 by default.
  static constexpr int kMaxImageWidth = 1000;

 private:
  static constexpr std::size_t kCells = ScreenState::kRows * ScreenState::kColumns;
  using Cells = std::array<Pattern, kCells>;

  // One image of cells c1..c2 of `row`, at its place.
  std::string image(const Cells& want, int row, int c1, int c2) const;

  int width_;
  int height_;
  bool valid_ = false;
  bool room_below_ = false;  // the terminal has rows below the screen's bottom row
  Cells shown_{};  // what each cell shows, cursor included
};

}  // namespace torgen
