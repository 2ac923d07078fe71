// SixelEncoder: the graphics mode as sixel images.
//
// Every cell is a space on the terminal's colour 0 (or on its own background); the changed cells of a row go out
// as one image at their position, lit pixels in the terminal's colour 7, the others
// transparent (a space erases a cell whose pixels go off). Each image paints every
// cell it covers whole, so that the picture is the same whether a terminal keeps what
// lies under transparent pixels (xterm) or replaces it (mlterm). The
// cursor is drawn into its cell's pixels (inverted lines of its shape), so that it
// looks the same on every sixel terminal whatever the terminal does with its own
// cursor over an image; the terminal's cursor stays hidden.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/pixel_encoder.h"
#include "terminal/screen_picture.h"

namespace torgen {

class SixelEncoder final : public PixelEncoder {
 public:
  // `ink` (0xRRGGBB) is the colour of lit pixels.
  SixelEncoder(int cell_width, int cell_height, std::uint32_t ink = 0xFFFFFF);
  std::string frame(const ScreenState& state) override;
  void invalidate() override {
    valid_ = false;
    changed_.reset();
  }
  std::string remove_images() override;
  void set_terminal_rows(int rows) override { room_below_ = rows > ScreenState::kRows; }
  // Cells on the terminal's own background, the cursor's space in reverse video (its
  // foreground, the ink).
  void use_terminal_colours(std::uint32_t paper) override {
    (void)paper;
    background_ = "0";
    cursor_on_ = "7";
    cursor_off_ = "27";
    invalidate();
  }

  // What remove_images() sends: erase the screen (which erases sixel pixels), and
  // sixel display mode off in case a signal cut an image of the bottom row short.
  static constexpr std::string_view kRemove = "\x1b[0m\x1b[H\x1b[2J\x1b[?80l";
  // What starts an image: DCS, P2 = 1 (pixels not painted are left as they are),
  // square pixels; no size, since nothing but the pixels painted counts.
  static constexpr std::string_view kIntroducer = "\x1bP;1q\"1;1";
  // The widest image in pixels; xterm draws no more than 1000 by default.
  static constexpr int kMaxImageWidth = 1000;

 private:
  static constexpr std::size_t kCells = ScreenState::kRows * ScreenState::kColumns;
  using Cells = std::array<Pattern, kCells>;

  // Cells of one row painted by one image when at most this many cells between them
  // have nothing to paint (the image paints those too).
  static constexpr int kBridge = 3;

  // The cells rows r1..r2, columns c1..c2, that one image covers and paints whole.
  struct Span {
    int r1, r2, c1, c2;
  };
  // The images that paint the cells that `needs` marks, among the rows `changed`
  // gives: no image covers the cursor's space but one down to the bottom row.
  std::vector<Span> images(const std::array<bool, kCells>& needs, std::size_t text_cursor,
                           const std::function<bool(int)>& changed) const;
  // Whether cell i is erased by a space: some of its lit pixels go off, or it showed
  // the cursor as a space on colour 7.
  bool erased(std::size_t i, const Cells& want) const { return (shown_[i] & ~want[i]) != 0 || i == text_cursor_; }

  // One image painting the pixels `paint` gives cells c1..c2 of rows r1..r2, at
  // their place (rows down to the bottom one, when that is the terminal's last, from
  // the screen's top left in sixel display mode: c1 and r1 are 1 then).
  std::string image(const Cells& paint, int r1, int r2, int c1, int c2) const;

  int width_;
  int height_;
  std::string colour_;  // the colour register of the ink, defined and selected
  // The SGR parameters of the cells' spaces (attributes reset), and of the cursor's
  // space and back: colour 0 and colour 7, or the terminal's own colours.
  std::string_view background_ = "0;97;40";
  std::string_view cursor_on_ = "47";
  std::string_view cursor_off_ = "40";
  bool valid_ = false;
  ChangedRows changed_;
  bool room_below_ = false;  // the terminal has rows below the screen's bottom row
  Cells shown_{};  // what each cell shows, cursor included
  std::size_t text_cursor_ = kCells;  // the cell showing the cursor as a space on colour 7
};

}  // namespace torgen
