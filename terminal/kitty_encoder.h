// KittyEncoder: the graphics mode as images of the kitty graphics protocol, over the
// screen's characters.
//
// Each distinct cell pattern is uploaded once, scaled to the terminal's cell and
// compressed, as an image of its own; each cell that is not blank holds one
// placement of its pattern's image. Under the images, each cell's character is
// written as text too, hidden (colour 0 on colour 0), as the character encoder
// shows the graphics mode, so that copying the screen and screen readers get its
// text. The cursor is drawn into the pixels: kitty paints images over its own cursor.
// A typed key costs its character and two placements (the cell and the cursor's).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "terminal/character_encoder.h"
#include "terminal/pixel_encoder.h"
#include "terminal/screen_picture.h"

namespace torgen {

class KittyEncoder final : public PixelEncoder {
 public:
  // The base64 bytes of an upload's chunk: at most what the protocol allows.
  static constexpr std::size_t kChunk = 4096;
  // An encoder for cells of cell_width x cell_height pixels; `chunk`, smaller than the
  // protocol's, only for tests of the chunked uploads.
  // `ink` (0xRRGGBB) is the colour of lit pixels.
  KittyEncoder(int cell_width, int cell_height, std::uint32_t ink = 0xFFFFFF, std::size_t chunk = kChunk)
      : width_(cell_width), height_(cell_height), ink_(ink), chunk_(chunk) {}
  std::string frame(const ScreenState& state) override;
  void invalidate() override {
    valid_ = false;
    text_.invalidate();
    changed_.reset();
  }
  std::string remove_images() override;
  // The characters under the images in the terminal's character set; the next frame
  // is complete.
  void set_latin1(bool on) override {
    text_.set_latin1(on);
    invalidate();
  }
  // The characters under the images in the background's colour, the cursor's space in
  // the ink.
  void use_terminal_colours(std::uint32_t paper) override {
    text_.set_pens(terminal_pens(ink_, paper));
    invalidate();
  }

  // What remove_images() sends: delete every placement and free every image.
  static constexpr std::string_view kRemove = "\x1b_Gq=2,a=d,d=A\x1b\\";
  // The first image id of the patterns (1 is the start-up query's).
  static constexpr std::uint32_t kFirstImageId = 2;
  // The image data of `pattern` scaled to a cell of w x h pixels: RGBA, lit pixels
  // opaque in `ink` (0xRRGGBB), the others transparent.
  static std::string image_data(Pattern pattern, int w, int h, std::uint32_t ink);

 private:
  static constexpr std::size_t kCells = ScreenState::kRows * ScreenState::kColumns;

  // The bytes that upload `pattern` as a new image and place it at the cursor;
  // records its id.
  std::string upload_and_place(Pattern pattern);
  // Moves the cursor to (row, column), relative where that is shorter.
  void move_to(std::string& out, int row, int column);

  int width_;
  int height_;
  std::uint32_t ink_;
  std::size_t chunk_;
  CharacterEncoder text_{CharacterEncoder::Ink::kHidden};  // the characters under the images
  bool valid_ = false;
  ChangedRows changed_;
  std::array<Pattern, kCells> shown_{};  // each cell's placed pattern, cursor included; 0: no placement
  std::unordered_map<Pattern, std::uint32_t> ids_;  // the uploaded patterns
  std::uint32_t next_id_ = kFirstImageId;
  int cursor_row_ = 0;  // where the terminal's cursor is; 0 unknown
  int cursor_column_ = 0;
};

}  // namespace torgen
