// CharacterEncoder: turns the ScreenState into characters and escape sequences,
// sending only what changed since the last frame.
//
// The 80 x 25 screen sits at the terminal's top left. Text mode: each cell as the
// Unicode glyph of its code, light grey on black (or in the terminal's own colours,
// set_pens). Graphics mode: a cell whose 64 pixels are exactly a glyph is sent as
// that character, white on black (or bold); any other
// cell (box edges, corners, a glyph crossed by an edge) as the nearest line-drawing
// or block character. No byte of screen content is ever sent as a control character.
//
// A terminal whose character set is Latin-1 rather than UTF-8 (set_latin1) gets
// the same picture in the bytes it can show: ASCII and Latin-1 as themselves, lines
// and boxes in the DEC special graphics set, the rest as the nearest it has
// (terminal/latin1.h). Each frame leaves ASCII designated.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "screen/screen_state.h"
#include "terminal/colours.h"

namespace torgen {

class CharacterEncoder {
 public:
  // How the characters look: as the screen shows them, or hidden, colour 0 on colour
  // 0, under images that show the screen (kitty's), for copying and screen readers.
  // Hidden characters never scroll and never show the terminal's cursor; a block
  // cursor on a blank cell is a space in colour 7 (the colour of lit pixels) instead.
  enum class Ink : std::uint8_t { kShown, kHidden };
  explicit CharacterEncoder(Ink ink = Ink::kShown) : ink_(ink) {}

  // The bytes that bring a terminal showing the last frame up to `state`: empty when
  // nothing changed. The first frame, and the first after invalidate(), is complete.
  std::string frame(const ScreenState& state);
  // Forgets what the terminal shows, so the next frame redraws everything (after a
  // resize, a stop and continue, or a notice).
  void invalidate() { valid_ = false; }
  // Where the terminal's cursor is (0, 0: not known): another writer that shares the
  // terminal takes it from here after a frame and tells where it left it.
  int cursor_row() const { return cursor_row_; }
  int cursor_column() const { return cursor_column_; }
  void set_cursor(int row, int column) {
    cursor_row_ = row;
    cursor_column_ = column;
  }
  // Writes for a Latin-1 terminal (true) or a UTF-8 one (false, the default); the
  // next frame is complete.
  void set_latin1(bool on) {
    latin1_ = on;
    valid_ = false;
  }
  bool latin1() const { return latin1_; }
  // The colours cells are written in (terminal/colours.h; the PC's by default); the
  // next frame is complete.
  void set_pens(Pens pens) {
    pens_ = std::move(pens);
    valid_ = false;
  }

 private:
  // One cell as the terminal shows it: a character and its colour (0 light grey,
  // 1 white; always 0 for a space, which looks the same in both). ch 0: unknown.
  struct Shown {
    char32_t ch = 0;
    std::uint8_t colour = 0;
    friend bool operator==(const Shown&, const Shown&) = default;
  };
  using ShownScreen = std::array<Shown, ScreenState::kRows * ScreenState::kColumns>;
  class FrameWriter;  // builds one frame (character_encoder.cpp)

  static constexpr std::size_t kCells = ScreenState::kRows * ScreenState::kColumns;
  // A graphics cell classified by itself that is not exactly a glyph (see cell_line_).
  static constexpr std::int8_t kNotGlyph = -2;

  // Brings picture_ up to `state`, classifying only the cells that may have changed
  // since the last frame; sets changed[row - 1] for each row whose picture changed.
  void update_picture(const ScreenState& state, std::array<bool, ScreenState::kRows>& changed);

  // The wanted picture of the last frame and the screen contents it was made from.
  bool picture_valid_ = false;
  ScreenMode picture_mode_ = ScreenMode::kText;
  ShownScreen picture_{};
  std::array<Cell, kCells> picture_cells_{};
  std::array<std::uint8_t, ScreenState::kBytesPerPixelRow * ScreenState::kHeight> picture_pixels_{};
  // Graphics: each cell's character by itself, before its row's line runs, and
  // kNotGlyph, or for a glyph the line of a lone full-width pixel line (-1 none).
  std::array<char32_t, kCells> cell_char_{};
  std::array<std::int8_t, kCells> cell_line_{};

  Ink ink_;
  Pens pens_ = pc_pens();
  // Hidden characters: the cell whose picture is the cursor's space; kCells for none.
  std::size_t cursor_cell_ = kCells;
  bool latin1_ = false;        // the terminal's character set is Latin-1
  bool valid_ = false;
  ShownScreen sent_{};         // what the terminal shows; the picture while valid_
  int pen_ = -1;               // the colour the terminal writes in; -1 unknown
  int cursor_row_ = 0;         // where the terminal's cursor is; 0 unknown
  int cursor_column_ = 0;
  bool cursor_shown_ = false;  // meaningful only while valid_
  bool shape_known_ = false;
  CursorShape shape_ = CursorShape::kUnderline;
};

}  // namespace torgen
