// VtermScreen: a real terminal emulator (libvterm) of 80 x 25 for tests. Feed it the
// bytes torgen sends; read back characters, attributes, the cursor and modes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace torgen::test {

class VtermScreen {
 public:
  // `latin1`: a terminal whose character set is ISO 8859-1 rather than UTF-8: bytes
  // 0x80..0x9F are C1 controls, 0xA0..0xFF the Latin-1 characters, a UTF-8 sequence
  // shows as its bytes' characters (é as Ã©).
  explicit VtermScreen(int rows = 25, int columns = 80, bool latin1 = false);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  // Feeds terminal output (any size; fed in pieces of at most 64 KiB).
  void feed(std::string_view bytes);
  // Resizes the emulated terminal.
  void resize(int rows, int columns);

  // The character at (row, column), 1-based, as UTF-8 ("" for an empty cell's nothing,
  // " " for a space).
  std::string cell(int row, int column) const;
  // The first code point of the cell (U+0020 for an empty cell).
  char32_t code_point(int row, int column) const;
  // A row as UTF-8 with trailing blanks removed.
  std::string row_text(int row) const;
  // All rows joined with '\n', trailing blanks of each row removed.
  std::string text() const;
  // Whether the cell is shown reverse, bold, and its colours as palette indexes,
  // -1 for default, -2 for a direct colour.
  bool reverse(int row, int column) const;
  bool bold(int row, int column) const;
  int foreground(int row, int column) const;
  int background(int row, int column) const;

  int cursor_row() const;      // 1-based
  int cursor_column() const;   // 1-based
  bool cursor_visible() const;
  int cursor_shape() const;    // libvterm's VTERM_PROP_CURSORSHAPE value
  bool cursor_blink() const;
  bool alt_screen() const;
  int bells() const;           // BEL characters received
  // The bytes the emulated terminal sent back (answers to queries such as a cursor
  // position report or device attributes) since the last call.
  std::string take_output();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace torgen::test
