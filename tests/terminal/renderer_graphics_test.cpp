// The renderer in the graphics mode, read back through a terminal emulator: glyph
// cells as characters, the entry form's boxes as box-drawing characters.
#include <gtest/gtest.h>

#include "terminal/graphics_screen.h"
#include "terminal/renderer_check.h"
#include "screen/screen.h"
#include "support/fake_console.h"

namespace torgen::test {
namespace {

// `n` copies of a UTF-8 character.
std::string times(int n, std::string_view s) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A row of the frame: its left and right edge around `inside` (78 columns).
std::string framed(std::string inside) { return "│" + inside + "│"; }

TEST(RendererGraphicsTest, GlyphCellsAreTheirCharactersInWhite) {
  GraphicsScreen g;
  g.print_at(2, 5, "Hello, world! 0123 \xC9\xCD\xBB \x01\x03");
  RenderedTerminal t;
  t.show(g.state);
  EXPECT_TRUE(only_text_and_escapes(t.last));
  EXPECT_EQ(t.terminal.row_text(2), "    Hello, world! 0123 ╔═╗ ☺♥");
  EXPECT_EQ(t.terminal.foreground(2, 5), 15);
  EXPECT_EQ(t.terminal.background(2, 5), 0);
  EXPECT_EQ(t.terminal.background(1, 1), 0);
  EXPECT_EQ(rows(t.terminal, 3, 25), std::string(22, '\n'));
}

TEST(RendererGraphicsTest, EntryFormBoxesReadAsCleanBoxes) {
  GraphicsScreen g;
  draw_entry_form(g);
  RenderedTerminal t;
  t.show(g.state);
  EXPECT_TRUE(only_text_and_escapes(t.last));
  const std::string blank(78, ' ');
  const std::string wide_box_top = " ┌" + times(74, "─") + "┐ ";
  const std::string wide_box_side = " │" + std::string(74, ' ') + "│ ";
  const std::string wide_box_bottom = " └" + times(74, "─") + "┘ ";
  const std::string short_box_top = " ┌" + times(22, "─") + "┐" + std::string(53, ' ');
  const std::string short_box_side = " │" + std::string(22, ' ') + "│" + std::string(53, ' ');
  const std::string short_box_bottom = " └" + times(22, "─") + "┘" + std::string(53, ' ');
  const std::string caption_pad(78, ' ');
  const auto caption = [&](std::string_view text) {
    std::string line = " ";
    line += text;
    line.append(77 - text.size(), ' ');
    return framed(line);
  };
  const std::string expected[25] = {
      "┌──[   T O R M A L E N    Q U E S T I O N  G E N E R A T O R   ]" + times(15, "─") + "┐",
      framed(blank),
      caption("QUESTION"),
      framed(wide_box_top),
      framed(wide_box_side),
      framed(wide_box_side),
      framed(wide_box_bottom),
      caption("MULTIPLE CHOICE (OPTIONAL)"),
      framed(wide_box_top),
      framed(wide_box_side),
      framed(wide_box_bottom),
      framed(blank),
      caption("CORRECT ANSWER"),
      framed(short_box_top),
      framed(short_box_side),
      framed(short_box_bottom),
      framed(blank),
      caption("VERSE WHERE QUESTION IS FOUND"),
      framed(short_box_top),
      framed(short_box_side),
      framed(short_box_bottom),
      framed(blank),
      framed(blank),
      framed(blank),
      "└" + times(78, "─") + "┘",
  };
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(t.terminal.row_text(row), expected[row - 1]) << "row " << row;
}

TEST(RendererGraphicsTest, TypedFieldsAndUnderscoresStayText) {
  GraphicsScreen g;
  draw_entry_form(g);
  g.print_at(5, 4, "WHO WAS THE FIRST KING OF ISRAEL__");
  g.print_at(15, 4, "SAUL_");
  RenderedTerminal t;
  t.show(g.state);
  EXPECT_EQ(t.terminal.row_text(5), "│ │WHO WAS THE FIRST KING OF ISRAEL__" + std::string(40, ' ') + "│ │");
  EXPECT_EQ(t.terminal.row_text(15), "│ │SAUL_" + std::string(17, ' ') + "│" + std::string(53, ' ') + "│");
}

// A glyph printed over an edge erases that part of it (cells are opaque); an edge
// drawn over a glyph crosses it, and the cell shows the edge.
TEST(RendererGraphicsTest, GlyphOverAnEdgeAndEdgeOverAGlyph) {
  GraphicsScreen g;
  g.screen.draw_box(100, 60, 300, 84);  // rows 8..11, columns 13..38
  g.print_at(8, 20, "AB");              // over the top edge (line 4 of row 8)
  g.print_at(12, 20, "CD");
  g.screen.draw_box(150, 92, 180, 92);  // a line from column 19 (pixel 6) to column 23 (pixel 4)
  RenderedTerminal t;
  t.show(g.state);
  EXPECT_EQ(t.terminal.row_text(8), std::string(12, ' ') + "┌──────AB────────────────┐");
  EXPECT_EQ(t.terminal.row_text(12), std::string(18, ' ') + "╶───╴");
}

TEST(RendererGraphicsTest, ScrollMovesBoxesUpWithTheWindow) {
  GraphicsScreen g;
  draw_entry_form(g);
  RenderedTerminal t;
  t.show(g.state);
  g.screen.move_cursor(24, 1);
  g.screen.new_line();  // the window scrolls up by 8 pixel lines; row 25 stays
  t.show(g.state);
  EXPECT_TRUE(only_text_and_escapes(t.last));
  EXPECT_NE(t.last.find("\x1b[1;24r"), std::string::npos);
  RenderedTerminal full;
  full.show(g.state);
  EXPECT_EQ(t.terminal.text(), full.terminal.text());
  EXPECT_EQ(t.terminal.row_text(3), "│ ┌" + times(74, "─") + "┐ │");
  EXPECT_EQ(t.terminal.row_text(24), "");
  EXPECT_EQ(t.terminal.row_text(25), "└" + times(78, "─") + "┘");
}

TEST(RendererGraphicsTest, SwitchFromTextToClearedGraphics) {
  ScreenState s;
  for (int column = 1; column <= 80; ++column) s.cell(1, column).code = 'x';
  RenderedTerminal t;
  t.show(s);
  s.mode = ScreenMode::kGraphics;  // every pixel 0
  t.show(s);
  EXPECT_TRUE(only_text_and_escapes(t.last));
  EXPECT_EQ(t.terminal.text(), std::string(24, '\n'));
}

}  // namespace
}  // namespace torgen::test
