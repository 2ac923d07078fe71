// PixelTerminal: a small model of what a terminal with pixels shows, for the pixel
// encoders' tests. It reads the bytes the encoders send (cursor moves, erasing,
// text, kitty graphics APC commands, sixel DCS images) and keeps the pixels of 80 x
// 25 cells of a given size: the text of each cell with its colours, kitty images
// (plain or zlib-compressed RGBA, inflated by zlib) with their placements per cell
// above the text, and a raster that sixel images paint into and text erases. A pixel
// shows the colour painted there, or where nothing is, its cell's background colour.
//
// Sixel terminals differ under an image's transparent pixels (P2 = 1), and the model
// does either: xterm and foot keep what was there (text and older pixels), mlterm
// replaces every cell the image covers, as if a character were written there in the
// current colours, so that only the new image's pixels show in it. An image covers
// its declared raster, or without one the width its bands reach and six lines a band.
//
// Anything it does not understand, or an image or placement that breaks the rules
// the encoders promise (a placement of an unknown image, two placements in one cell,
// a sixel image without a known cursor position or one that reaches the bottom row
// outside sixel display mode, which scrolls xterm's screen, a pixel painted in a
// colour other than the ink, one neither opaque nor transparent), is noted in
// errors().
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "screen/screen_state.h"

namespace torgen::test {

// What a sixel terminal shows under an image's transparent pixels.
enum class UnderSixel { kKept, kReplaced };

class PixelTerminal {
 public:
  // A terminal of `rows` rows (at least 25), the screen in its top 25, whose colour 7
  // is `ink` (0xRRGGBB): the one colour pixels may be painted in.
  PixelTerminal(int cell_width, int cell_height, int rows = ScreenState::kRows, std::uint32_t ink = 0xFFFFFF,
                UnderSixel under = UnderSixel::kKept);

  void feed(std::string_view bytes);
  // Reads text as ISO 8859-1, one byte a character, and the DEC special graphics set
  // after ESC ( 0 (else UTF-8); text() gives it as UTF-8 either way.
  void set_latin1(bool on) { latin1_ = on; }
  // The terminal's cells change size (a font zoom): kitty images keep their pixels,
  // and the raster is left in disorder, every pixel lit, until erased.
  void set_cell_size(int cell_width, int cell_height);

  int cell_width() const { return cw_; }
  int cell_height() const { return ch_; }
  // Pixel (x, y) of the screen, x < 80 cell widths, y < 25 cell heights: painted
  // (lit, in the ink), not showing the cell's background.
  bool pixel(int x, int y) const;
  // The colours of a cell's text, as SGR numbers: 0..7 the palette, 8..15 its bright
  // half, kDefaultForeground and kDefaultBackground the terminal's own, a direct colour
  // (38;2 / 48;2) as kDirect | 0xRRGGBB. Reverse video is applied (the default
  // foreground then stands in the background). `bold`: SGR 1.
  static constexpr int kDefaultForeground = -1;
  static constexpr int kDefaultBackground = -2;
  static constexpr int kDirect = 1 << 24;
  struct Colours {
    int foreground = kDefaultForeground;
    int background = kDefaultBackground;
    bool bold = false;
    friend bool operator==(const Colours&, const Colours&) = default;
  };
  Colours colours(int row, int column) const;
  // The terminal's own foreground is the ink and its background `paper`
  // (0xRRGGBB): what the defaults and direct colours are compared as. Without it a
  // cell is lit by a background of colour 7, and blank on colour 0.
  void set_own_colours(std::uint32_t paper) {
    own_ = true;
    paper_ = paper;
  }
  // Whether the cell's background is that of a blank cell (colour 0, or the
  // terminal's own background), or the ink (colour 7, or the terminal's foreground).
  bool blank_background(int row, int column) const;
  bool lit_background(int row, int column) const;
  // Whether the cell's characters are drawn in the colour of its background.
  bool hidden(int row, int column) const;
  // The character last written in a cell (as sent: UTF-8 or one byte), " " after an
  // erase.
  const std::string& text(int row, int column) const;
  // The number of kitty images held and of placements on the screen.
  std::size_t images() const { return images_.size(); }
  std::size_t placements() const { return placements_.size(); }
  // The number of lit raster pixels (sixel or otherwise).
  int lit_raster() const;
  const std::vector<std::string>& errors() const { return errors_; }
  std::string errors_text() const;

  // The terminal's own cursor.
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }
  int cursor_style() const { return style_; }  // the last DECSCUSR Ps; -1 none

 private:
  struct Image {
    int width = 0;
    int height = 0;
    std::vector<bool> on;
  };
  struct TextCell {
    std::string text = " ";
    Colours colours;
  };
  void csi(std::string_view body, char final);
  void apc(std::string_view body);
  // A placement of image i as placement p at the cursor (a=p, or a=T once its upload
  // is complete).
  void place(const std::map<std::string, std::string>& keys);
  void sixel(std::string_view body);
  // Cells (x0, y0) to (x1, y1) in pixels, covered by an image that replaces them:
  // pictures in the current colours, without text or older pixels.
  void replace_cells(int x0, int y0, int x1, int y1);
  void sgr(const std::vector<int>& p);
  // One character at the cursor: erases the cell's raster pixels.
  void put_text(std::string_view character);
  void error(std::string what) { errors_.push_back(std::move(what)); }

  int cw_;
  int ch_;
  int rows_;
  std::uint32_t ink_;
  UnderSixel under_;
  bool own_ = false;        // set_own_colours
  std::uint32_t paper_ = 0;
  // A colour as what it shows: the defaults and direct colours as kDirect | rgb in
  // the terminal's own colours, else as they are.
  int shown(int colour) const;
  bool latin1_ = false;
  bool dec_graphics_ = false;  // G0 is the DEC special graphics set
  Colours pen_;
  bool reverse_ = false;
  std::vector<TextCell> cells_;
  int row_ = 1;  // 1-based; 0 when not known (after a sixel image)
  int column_ = 1;
  bool cursor_visible_ = true;
  bool display_mode_ = false;  // DECSDM: sixel images start at the top left
  int style_ = -1;
  std::vector<bool> raster_;
  std::map<std::uint32_t, Image> images_;
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::pair<int, int>> placements_;  // (image, id) -> cell
  static constexpr std::uint32_t kUnnamed = 1u << 31;  // the ids given placements without one
  std::uint32_t unnamed_ = 0;
  std::vector<std::uint32_t> cell_image_;  // the image placed in each cell; 0 none
  std::string upload_;  // base64 of a chunked upload
  std::map<std::string, std::string> upload_keys_;  // the keys of its first chunk
  std::vector<std::string> errors_;
};

// The model's pixel plane scaled to the terminal's cells by nearest-neighbour steps,
// compared with what the terminal shows; `invert` is a cell whose pixels are wanted
// inverted in the lines of `invert_mask` (a cursor drawn into the pixels). Empty when
// equal, else the first differing cell as two '#'/'.' pictures.
std::string pixel_differences(const PixelTerminal& t, const ScreenState& state, int invert_row = 0,
                              int invert_column = 0, std::uint8_t invert_lines = 0);

}  // namespace torgen::test
