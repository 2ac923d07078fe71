// Fuzz target: the line editor fed arbitrary keys, glyphs of control codes among
// them, with the rules of a prompted answer, of a record field or of nivor's answer
// field (74 characters, keeping what fits). After every key the screen must show
// exactly the text from the start cell on, blanks after it, and the cursor on the
// cell of the cursor index; the text never exceeds its limit, and a record field
// never holds the double quote, character 26, 13 or 10.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "keyboard/line_editor.h"
#include "screen/font8x8.h"
#include "screen/screen.h"
#include "support/fake_console.h"

namespace {

constexpr int kStartRow = 5;
constexpr int kStartColumn = 4;

// The cell `index` cells after the start cell, as (row, column).
std::pair<int, int> cell_of(std::size_t index) {
  const int offset = kStartColumn - 1 + static_cast<int>(index);
  return {kStartRow + offset / 80, offset % 80 + 1};
}

// Whether the cell at (row, column) shows `code`: its code in the text mode, its
// glyph's pixels in the graphics mode.
bool shows(const torgen::ScreenState& state, int row, int column, std::uint8_t code) {
  if (state.mode == torgen::ScreenMode::kText) return state.cell(row, column).code == code;
  for (int line = 0; line < 8; ++line) {
    if (state.cell_line(row, column, line) != torgen::glyph(code)[static_cast<std::size_t>(line)]) return false;
  }
  return true;
}

// The screen shows the editor's text, blanks after it, and the cursor where it belongs.
void check(const torgen::ScreenState& state, const torgen::LineEditor& editor) {
  const torgen::Text& text = editor.text();
  if (text.size() > torgen::LineEditor::kMaxLength) std::abort();
  for (std::size_t i = 0; i <= torgen::LineEditor::kMaxLength; ++i) {
    const auto [row, column] = cell_of(i);
    const std::uint8_t expected = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
    if (!shows(state, row, column, expected)) std::abort();
  }
  const auto [row, column] = cell_of(editor.cursor());
  if (state.cursor_row != row || state.cursor_column != column) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torgen::ScreenState state;
  torgen::test::FakeConsole console;
  torgen::Screen screen(state, console);
  if (size > 0 && (data[0] & 1) != 0) screen.set_graphics_mode();
  screen.move_cursor(kStartRow, kStartColumn);
  const bool record_item = size > 0 && (data[0] & 2) != 0;
  const bool answer_field = size > 0 && (data[0] & 4) != 0;
  const torgen::LineField field =
      answer_field ? torgen::LineField{74, /*escape_leaves=*/true, /*keep_what_fits=*/true} : torgen::LineField{};
  torgen::LineEditor editor(screen, record_item ? torgen::LineEditor::Charset::kRecordItem
                                                : torgen::LineEditor::Charset::kAll,
                            field);
  for (std::size_t at = 1; at + 1 < size; at += 2) {
    // Each key is two bytes: its kind and its code.
    const std::uint8_t code = data[at + 1];
    torgen::KeyEvent key;
    switch (data[at] & 3) {
      case 0:
        if (code == 0 || code == 253) continue;  // the key layer never delivers these
        key = torgen::KeyEvent::character(code);
        break;
      case 1:
        if (code == 0 || code == 253) continue;
        key = code < 32 ? torgen::KeyEvent::glyph_of(code) : torgen::KeyEvent::character(code);
        break;
      case 2:
        key = torgen::KeyEvent::extended(code);
        break;
      default:
        key = torgen::KeyEvent::dropped();
        break;
    }
    const torgen::LineEditor::Outcome outcome = editor.handle(key);
    if ((data[at] & 4) != 0 || outcome != torgen::LineEditor::Outcome::kEditing) editor.put_pending();
    if (outcome != torgen::LineEditor::Outcome::kEditing) return 0;
    if (!editor.has_pending()) check(state, editor);
    if (editor.text().size() > field.max_length) std::abort();
    if (record_item && editor.text().find_first_of("\"\x1a\r\n") != std::string::npos) std::abort();
  }
  return 0;
}
