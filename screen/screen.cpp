// Screen: text output, the cursor, the two modes, box outlines and the bell, all as
// changes to the ScreenState. Nothing here writes to the terminal except the bell and
// redirected output; the renderer sends the state when the console presents it.
//
// Text mode writes cells (code and the text attribute); the graphics mode writes the
// pixel plane, each character as an opaque 8 x 8 glyph. Only rows window_top..
// window_bottom (1..24) scroll; row 25 never moves.
//
// Line ends: new_line, the codes 10 and 13 and print_line's end are the text's own
// line ends (13 10 on redirected output and to the printer); a wrap after column 80
// and the room check of print_text only lay the text out on the screen.
#include "screen/screen.h"

#include <algorithm>
#include <string>

#include "screen/font8x8.h"
#include "errors/error.h"

namespace torgen {
namespace {

constexpr Cell blank_cell(const ScreenState& s) { return Cell{0x20, s.text_attribute}; }

// Pixel line index of the top of text row `row`.
constexpr int row_top_line(int row) { return (row - 1) * 8; }

// Blanks text rows row1..row2 in the current mode.
void blank_rows(ScreenState& s, int row1, int row2) {
  if (s.mode == ScreenMode::kText) {
    std::fill(s.cells.begin() + (row1 - 1) * ScreenState::kColumns, s.cells.begin() + row2 * ScreenState::kColumns,
              blank_cell(s));
  } else {
    const auto fill = static_cast<std::uint8_t>(s.background ? 0xFF : 0x00);
    std::fill(s.pixels.begin() + row_top_line(row1) * ScreenState::kBytesPerPixelRow,
              s.pixels.begin() + row_top_line(row2 + 1) * ScreenState::kBytesPerPixelRow, fill);
  }
}

// Scrolls the text window up one row: its rows move up, its bottom row becomes blank.
void scroll_window(ScreenState& s) {
  const int top = s.window_top;
  const int bottom = s.window_bottom;
  if (s.mode == ScreenMode::kText) {
    auto first = s.cells.begin() + (top - 1) * ScreenState::kColumns;
    std::copy(first + ScreenState::kColumns, s.cells.begin() + bottom * ScreenState::kColumns, first);
  } else {
    auto first = s.pixels.begin() + row_top_line(top) * ScreenState::kBytesPerPixelRow;
    std::copy(first + 8 * ScreenState::kBytesPerPixelRow,
              s.pixels.begin() + row_top_line(bottom + 1) * ScreenState::kBytesPerPixelRow, first);
  }
  blank_rows(s, bottom, bottom);
}

// The screen side of a line end: column 1 of the next row, scrolling at the window
// bottom; from below the window (row 25) to the window bottom with a scroll.
void line_end(ScreenState& s) {
  s.cursor_column = 1;
  if (s.cursor_row >= s.window_bottom) {
    s.cursor_row = s.window_bottom;
    scroll_window(s);
  } else {
    ++s.cursor_row;
  }
}

// Whether put_char treats `code` as a screen control code rather than a glyph.
constexpr bool is_control_code(std::uint8_t code) {
  switch (code) {
    case 7: case 9: case 10: case 11: case 12: case 13: case 28: case 29: case 30: case 31:
      return true;
    default:
      return false;
  }
}

// Draws the horizontal run y, xa..xb (clipped) in the foreground colour.
void horizontal_edge(ScreenState& s, int y, int xa, int xb) {
  if (y < 0 || y >= ScreenState::kHeight) return;
  xa = std::max(xa, 0);
  xb = std::min(xb, ScreenState::kWidth - 1);
  for (int x = xa; x <= xb; ++x) s.set_pixel(x, y, s.foreground != 0);
}

// Draws the vertical run x, ya..yb (clipped) in the foreground colour.
void vertical_edge(ScreenState& s, int x, int ya, int yb) {
  if (x < 0 || x >= ScreenState::kWidth) return;
  ya = std::max(ya, 0);
  yb = std::min(yb, ScreenState::kHeight - 1);
  for (int y = ya; y <= yb; ++y) s.set_pixel(x, y, s.foreground != 0);
}

}  // namespace

Screen::Screen(ScreenState& state, Console& console) : state_(state), console_(console) {
  if (!state_.screen_used && state_.cursor_row > state_.window_bottom) {
    state_.cursor_row = state_.window_bottom;
    scroll_at_first_use_ = true;
  }
}

// The first screen operation of the run: sets the flag, and when the run started with
// the cursor on row 25, scrolls the text window up one row.
void Screen::mark_used() {
  if (state_.screen_used) return;
  state_.screen_used = true;
  if (scroll_at_first_use_) {
    scroll_at_first_use_ = false;
    scroll_window_up();
  }
}

void Screen::scroll_window_up() { scroll_window(state_); }

// Writes one glyph at the cursor and moves it on: a full row first wraps to the next.
void Screen::advance_glyph(std::uint8_t code) {
  if (state_.cursor_column > ScreenState::kColumns) line_end(state_);
  write_glyph(code);
  ++state_.cursor_column;
}

// Writes one glyph into the cell at the cursor (no wrap, no cursor move).
void Screen::write_glyph(std::uint8_t code) {
  ScreenState& s = state_;
  if (s.mode == ScreenMode::kText) {
    s.cell(s.cursor_row, s.cursor_column) = Cell{code, s.text_attribute};
    return;
  }
  const Glyph& g = glyph(code);
  const auto fg = static_cast<std::uint8_t>(s.foreground ? 0xFF : 0x00);
  const auto bg = static_cast<std::uint8_t>(s.background ? 0xFF : 0x00);
  std::size_t at = static_cast<std::size_t>(row_top_line(s.cursor_row) * ScreenState::kBytesPerPixelRow +
                                            (s.cursor_column - 1));
  for (std::uint8_t line : g) {
    s.pixels[at] = static_cast<std::uint8_t>((line & fg) | (~line & bg));
    at += ScreenState::kBytesPerPixelRow;
  }
}

void Screen::reset_state() {
  if (state_.mode != ScreenMode::kGraphics) return;
  state_.graphics_x = ScreenState::kWidth / 2;
  state_.graphics_y = ScreenState::kHeight / 2;
  state_.foreground = 1;
}

void Screen::clear_screen() {
  mark_used();
  blank_rows(state_, 1, ScreenState::kRows);
  if (state_.mode == ScreenMode::kGraphics) {
    state_.graphics_x = ScreenState::kWidth / 2;
    state_.graphics_y = ScreenState::kHeight / 2;
  }
  state_.cursor_row = 1;
  state_.cursor_column = 1;
}

void Screen::set_graphics_mode() {
  // A Linux terminal always shows the 640 x 200 mode (drawn with block characters), so
  // this never fails with error 5.
  mark_used();
  state_.window_top = 1;
  state_.window_bottom = 24;
  state_.foreground = 1;
  state_.background = 0;
  if (state_.mode == ScreenMode::kGraphics) return;
  state_.mode = ScreenMode::kGraphics;
  state_.pixels.fill(0);
  state_.graphics_x = ScreenState::kWidth / 2;
  state_.graphics_y = ScreenState::kHeight / 2;
  state_.cursor_row = 1;
  state_.cursor_column = 1;
}

void Screen::move_cursor(int row, int column) {
  if (row < 1 || row > ScreenState::kRows || column < 1 || column > ScreenState::kColumns)
    raise_error(err::kIllegalFunctionCall);
  mark_used();
  state_.cursor_row = row;
  state_.cursor_column = column;
}

void Screen::print_text(std::string_view text) {
  mark_used();
  if (redirected()) {
    // One write per run of plain bytes; line ends become 13 10, the bell rings in order.
    std::string out;
    for (char ch : text) {
      const auto code = static_cast<std::uint8_t>(ch);
      if (code == 7) {
        console_.write_plain(out);
        out.clear();
        console_.bell();
      } else if (code == 10 || code == 13) {
        out += "\r\n";
      } else {
        out += ch;
      }
      if (printer_echo) {
        if (!out.empty()) {
          console_.write_plain(out);
          out.clear();
        }
        if (code == 10 || code == 13) {
          console_.printer_put(13);
          console_.printer_put(10);
        } else {
          console_.printer_put(code);
        }
      }
    }
    if (!out.empty()) console_.write_plain(out);
    return;
  }

  // An empty text always fits and writes nothing; the cursor may stand past the last
  // cell of the screen (row 25, column 81), so no cell is looked up for it.
  if (text.empty()) return;
  const auto length = static_cast<int>(text.size());
  if (state_.cursor_column != 1 && length > 81 - state_.cursor_column) line_end(state_);

  // A text that fits in the rest of the row and has no control codes goes straight
  // into the cells; anything else character by character.
  const bool fits = state_.cursor_column + length - 1 <= ScreenState::kColumns;
  const bool plain = std::none_of(text.begin(), text.end(),
                                  [](char ch) { return is_control_code(static_cast<std::uint8_t>(ch)); });
  if (fits && plain) {
    if (state_.mode == ScreenMode::kText) {
      Cell* cell = &state_.cell(state_.cursor_row, state_.cursor_column);
      for (char ch : text) *cell++ = Cell{static_cast<std::uint8_t>(ch), state_.text_attribute};
      state_.cursor_column += length;
    } else {
      for (char ch : text) {
        write_glyph(static_cast<std::uint8_t>(ch));
        ++state_.cursor_column;
      }
    }
    if (printer_echo)
      for (char ch : text) console_.printer_put(static_cast<std::uint8_t>(ch));
    return;
  }
  for (char ch : text) put_char(static_cast<std::uint8_t>(ch));
}

void Screen::print_line(std::string_view text) {
  print_text(text);
  new_line();
}

void Screen::put_char(std::uint8_t code) {
  mark_used();
  ScreenState& s = state_;
  const bool line_end_code = code == 10 || code == 13;
  if (redirected()) {
    if (code == 7)
      console_.bell();
    else if (line_end_code)
      console_.write_plain("\r\n");
    else
      console_.write_plain(std::string(1, static_cast<char>(code)));
  } else {
    switch (code) {
      case 7:  // bell
        console_.bell();
        break;
      case 9:  // tab: spaces up to the next column 9, 17, ..., 81
        do {
          advance_glyph(' ');
        } while ((s.cursor_column - 1) % 8 != 0);
        break;
      case 10:
      case 13:  // line end
        line_end(s);
        break;
      case 11:  // home
        s.cursor_row = s.window_top;
        s.cursor_column = 1;
        break;
      case 12:  // clear the screen, row 25 too
        blank_rows(s, 1, ScreenState::kRows);
        s.cursor_row = 1;
        s.cursor_column = 1;
        break;
      case 28:  // right; past column 80 to the next row, except on the window bottom and below
        if (s.cursor_column < ScreenState::kColumns) {
          ++s.cursor_column;
        } else if (s.cursor_row < s.window_bottom) {
          ++s.cursor_row;
          s.cursor_column = 1;
        }
        break;
      case 29:  // left; before column 1 to the previous row, except on the window top and below the window
        if (s.cursor_column > 1) {
          --s.cursor_column;
        } else if (s.cursor_row > s.window_top && s.cursor_row <= s.window_bottom) {
          --s.cursor_row;
          s.cursor_column = ScreenState::kColumns;
        }
        break;
      case 30:  // up, within the window
        if (s.cursor_row > s.window_top && s.cursor_row <= s.window_bottom) --s.cursor_row;
        break;
      case 31:  // down, within the window
        if (s.cursor_row < s.window_bottom) ++s.cursor_row;
        break;
      default:  // a glyph
        advance_glyph(code);
        break;
    }
  }
  if (printer_echo) {
    if (line_end_code) {
      console_.printer_put(13);
      console_.printer_put(10);
    } else {
      console_.printer_put(code);
    }
  }
}

void Screen::put_glyph(std::uint8_t code) {
  mark_used();
  if (redirected()) {
    console_.write_plain(std::string(1, static_cast<char>(code)));
  } else {
    advance_glyph(code);
  }
  if (printer_echo) console_.printer_put(code);
}

void Screen::new_line() {
  mark_used();
  if (redirected())
    console_.write_plain("\r\n");
  else
    line_end(state_);
  if (printer_echo) {
    console_.printer_put(13);
    console_.printer_put(10);
  }
}

void Screen::draw_box(int x1, int y1, int x2, int y2) {
  if (state_.mode != ScreenMode::kGraphics) raise_error(err::kIllegalFunctionCall);
  mark_used();
  const int left = std::min(x1, x2);
  const int right = std::max(x1, x2);
  const int top = std::min(y1, y2);
  const int bottom = std::max(y1, y2);
  horizontal_edge(state_, y2, left, right);
  horizontal_edge(state_, y1, left, right);
  vertical_edge(state_, x2, top, bottom);
  vertical_edge(state_, x1, top, bottom);
  state_.graphics_x = x2;
  state_.graphics_y = y2;
}

void Screen::beep() { console_.bell(); }

void Screen::restore_start_screen() {
  if (!state_.screen_used) return;
  ScreenState& s = state_;
  const StartupScreen& start = s.startup;
  if (s.mode != start.mode || start.rows != ScreenState::kRows || start.columns != ScreenState::kColumns) {
    // Establishing the start-up mode again clears the screen.
    s.mode = start.mode;
    s.window_top = 1;
    s.window_bottom = 24;
    s.foreground = 1;
    s.background = 0;
    s.graphics_x = ScreenState::kWidth / 2;
    s.graphics_y = ScreenState::kHeight / 2;
    s.cells.fill(blank_cell(s));
    s.pixels.fill(0);
    s.cursor_row = 1;
    s.cursor_column = 1;
  } else {
    blank_rows(s, ScreenState::kRows, ScreenState::kRows);
  }
  s.cursor_visible = true;
  s.cursor_shape = start.cursor_shape;
}

void Screen::console_write(std::string_view bytes) {
  if (redirected()) {
    console_.write_plain(bytes);
    return;
  }
  mark_used();
  ScreenState& s = state_;
  for (char ch : bytes) {
    const auto code = static_cast<std::uint8_t>(ch);
    switch (code) {
      case 13:  // carriage return
        s.cursor_column = 1;
        break;
      case 10:  // line feed: one row down, the column kept
        if (s.cursor_row >= s.window_bottom) {
          s.cursor_row = s.window_bottom;
          scroll_window_up();
        } else {
          ++s.cursor_row;
        }
        break;
      case 7:
        console_.bell();
        break;
      default:
        advance_glyph(code);
        break;
    }
  }
}

void Screen::set_cursor(int row, int column) {
  state_.cursor_row = row;
  state_.cursor_column = column;
}

void Screen::show_cursor(CursorShape shape) {
  state_.cursor_visible = true;
  state_.cursor_shape = shape;
}

void Screen::hide_cursor() { state_.cursor_visible = false; }

}  // namespace torgen
