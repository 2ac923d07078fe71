// Screen: the operations on the ScreenState that the flow, line entry and the
// take-down call: text output with its wrapping and scrolling rules, the cursor,
// the two modes, box outlines and the bell.
//
// When standard output is not the console, text output does not draw: each
// character goes to standard output as a byte, a line end as 13 10, and the cursor
// does not move.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "screen/screen_state.h"

namespace torgen {

class Screen {
 public:
  // Takes the screen over as `state` describes it at start (not cleared). A cursor
  // found on row 25 goes to row 24; the first screen operation then scrolls.
  Screen(ScreenState& state, Console& console);

  ScreenState& state() { return state_; }
  const ScreenState& state() const { return state_; }
  bool redirected() const { return !console_.output_is_console(); }

  // The screen part of reset_state: in the graphics mode, graphics position to the
  // centre and drawing colour to the foreground. Draws nothing, moves no cursor.
  void reset_state();
  // Blanks the whole screen (row 25 too); cursor to row 1, column 1.
  void clear_screen();
  // Switches to the 640 x 200 mode; clears only on the first switch of the run.
  void set_graphics_mode();
  // Row 1..25, column 1..80, else error 5 and no move. Cancels a pending wrap.
  void move_cursor(int row, int column);
  // Outputs the text at the cursor, with the room check first.
  void print_text(std::string_view text);
  // print_text, then new_line.
  void print_line(std::string_view text);
  // One character code at the cursor: a glyph, or a screen control code's action.
  void put_char(std::uint8_t code);
  // One character at the cursor as its glyph, whatever its code (the line editor's
  // echo: a typed glyph such as the note, 13, is shown, never acted on).
  void put_glyph(std::uint8_t code);
  // The line end: column 1 of the next row, scrolling at the window bottom.
  void new_line();
  // The outline of the rectangle between two pixel corners; graphics mode only (else error 5).
  void draw_box(int x1, int y1, int x2, int y2);
  // The bell, after whatever was drawn before it is on the terminal.
  void beep();
  // Brings back the start-up screen at the end of a run.
  void restore_start_screen();

  // Plain console text at the cursor for the error report, "*Break*" and the key
  // prompt: CR to column 1, LF one row down (scrolling the text window), BEL the
  // bell, every other byte its glyph with wrapping. Redirected: the bytes as they are.
  void console_write(std::string_view bytes);

  // Cursor services for line entry.
  void set_cursor(int row, int column);  // any cell, column 81 included; no checks
  void show_cursor(CursorShape shape);
  void hide_cursor();

  // Printer echo: while on, every code passed to put_char also goes to the printer.
  bool printer_echo = false;

 private:
  void mark_used();
  void scroll_window_up();
  void write_glyph(std::uint8_t code);
  void advance_glyph(std::uint8_t code);

  ScreenState& state_;
  Console& console_;
  bool scroll_at_first_use_ = false;  // the run started with the cursor on row 25
};

}  // namespace torgen
