// The renderer for a terminal whose character set is Latin-1, read back through a
// libvterm terminal without UTF-8: the same picture as a UTF-8 terminal wherever
// Latin-1 or the DEC line-drawing set has the glyph, the nearest it has elsewhere,
// and only bytes such a terminal shows.
#include <gtest/gtest.h>

#include <random>

#include "screen/cp437.h"
#include "support/picture.h"
#include "terminal/graphics_screen.h"
#include "terminal/renderer_check.h"

namespace torgen::test {
namespace {

// A renderer for a Latin-1 terminal and that terminal.
struct Latin1Terminal : RenderedTerminal {
  Latin1Terminal() : RenderedTerminal(/*latin1=*/true) {}
};

// After a frame ASCII is designated again: what is written next shows as itself.
void expect_ascii_after(Latin1Terminal& t) {
  VtermScreen copy(25, 80, true);
  copy.feed(t.last);
  copy.feed("\x1b[25;1Hqx_");
  EXPECT_EQ(copy.row_text(25).substr(0, 3), "qx_");
}

// The entry form with a question typed as the flow shows it: the Latin-1 terminal
// shows exactly what a UTF-8 terminal shows (its lines are the DEC set's).
TEST(RendererLatin1Test, EntryFormReadsAsOnAUtf8Terminal) {
  GraphicsScreen g;
  draw_entry_form(g);
  g.print_at(5, 4, "QUI A \x90" "CRIT \x82t\x82 \xA4 1\xAB");  // É, é, ñ, ½
  g.print_at(15, 4, "\x8E\x99\x9A\x9C");                       // Ä Ö Ü £
  RenderedTerminal utf8;
  utf8.show(g.state);
  Latin1Terminal latin1;
  latin1.show(g.state);
  EXPECT_TRUE(only_text_and_escapes(latin1.last, /*latin1=*/true));
  EXPECT_EQ(latin1.terminal.text(), utf8.terminal.text());
  EXPECT_TRUE(latin1.terminal.row_text(5).starts_with("│ │QUI A ÉCRIT été ñ 1½ ")) << latin1.terminal.row_text(5);
  EXPECT_TRUE(latin1.terminal.row_text(15).starts_with("│ │ÄÖÜ£ ")) << latin1.terminal.row_text(15);
  expect_ascii_after(latin1);
  // The colours are the UTF-8 terminal's too.
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (utf8.terminal.code_point(row, column) == U' ') continue;
      ASSERT_EQ(latin1.terminal.foreground(row, column), utf8.terminal.foreground(row, column)) << row << "," << column;
    }
  }
}

// Every code of the text mode: the glyph itself where Latin-1 or the DEC set has it,
// the nearest it has otherwise; never a blank or a '?' for a visible glyph.
TEST(RendererLatin1Test, EveryCodeShowsItselfOrTheNearestTheTerminalHas) {
  ScreenState s;
  for (int code = 0; code < 256; ++code) s.cell(1 + code / 80, 1 + code % 80).code = static_cast<std::uint8_t>(code);
  Latin1Terminal t;
  t.terminal.feed("\x1b[1;31;47mleft over\r\n\x1b(0GARBAGE");  // whatever the terminal showed before
  t.show(s);
  EXPECT_TRUE(only_text_and_escapes(t.last, /*latin1=*/true));
  expect_ascii_after(t);
  const auto shown = [&](int code) { return t.terminal.code_point(1 + code / 80, 1 + code % 80); };
  for (int code = 0; code < 256; ++code) {
    const char32_t glyph = cp437_to_unicode(static_cast<std::uint8_t>(code));
    if ((glyph >= 0x20 && glyph < 0x7F) || (glyph >= 0xA0 && glyph <= 0xFF)) {
      EXPECT_EQ(shown(code), glyph) << "code " << code << ": shared with Latin-1";
    } else {
      EXPECT_NE(shown(code), U' ') << "code " << code;
      EXPECT_NE(shown(code), U'?') << "code " << code;
    }
  }
  // The DEC set's lines and signs, and the nearest of the rest.
  const struct {
    std::uint8_t code;
    char32_t shown;
  } nearest[] = {
      {0xC4, U'─'}, {0xB3, U'│'}, {0xDA, U'┌'}, {0xBF, U'┐'}, {0xC0, U'└'}, {0xD9, U'┘'},
      {0xC3, U'├'}, {0xB4, U'┤'}, {0xC2, U'┬'}, {0xC1, U'┴'}, {0xC5, U'┼'},  // the single lines
      {0xC9, U'┌'}, {0xCD, U'─'}, {0xBA, U'│'}, {0xBC, U'┘'}, {0xCE, U'┼'},  // double lines as single
      {0xB1, U'▒'}, {0xB0, U'▒'}, {0xDB, U'▒'},                             // shades and blocks
      {0xE3, U'π'}, {0x04, U'◆'},
      {0xE1, U'ß'}, {0xED, U'ø'}, {0x07, U'·'}, {0xE0, U'a'}, {0x1A, U'>'}, {0x18, U'^'}, {0x7F, U'^'},
  };
  for (const auto& n : nearest) EXPECT_EQ(shown(n.code), n.shown) << "code " << int{n.code};
  // libvterm draws the DEC set's ≤ and ≥ as the slanted forms.
  EXPECT_EQ(shown(0xF3), U'\u2A7D');
  EXPECT_EQ(shown(0xF2), U'\u2A7E');
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(t.terminal.foreground(row, column), 7) << row << "," << column;
      ASSERT_EQ(t.terminal.background(row, column), 0) << row << "," << column;
    }
  }
}

// Frame after frame, with the line-drawing set switched on and off in the middle of
// rows, the terminal shows what one complete frame shows.
TEST(RendererLatin1Test, IncrementalFramesEqualAFullRedraw) {
  std::mt19937 rng(20261225);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  GraphicsScreen g;
  draw_entry_form(g);
  Latin1Terminal incremental;
  for (int step = 0; step < 200; ++step) {
    switch (pick(0, 3)) {
      case 0:  // a box
        g.screen.draw_box(pick(0, 639), pick(0, 199), pick(0, 639), pick(0, 199));
        break;
      case 1:  // a scroll of the window
        g.screen.move_cursor(24, 1);
        g.screen.new_line();
        break;
      default: {  // typed text, letters and the rest
        std::string text;
        for (int n = pick(1, 12); n > 0; --n) {
          text += static_cast<char>(pick(0, 2) == 0 ? pick(0x80, 0xFE) : pick(0x20, 0x7E));
        }
        g.print_at(pick(1, 24), pick(1, 60), text);
      }
    }
    incremental.show(g.state);
    ASSERT_TRUE(only_text_and_escapes(incremental.last, /*latin1=*/true)) << "step " << step;
    Latin1Terminal full;
    full.show(g.state);
    ASSERT_EQ(incremental.terminal.text(), full.terminal.text()) << "step " << step;
  }
  expect_ascii_after(incremental);
}

// The same state through a UTF-8 renderer is byte for byte what it was before the
// Latin-1 renderer existed: the setting is off by default and can be switched back.
TEST(RendererLatin1Test, SwitchingBackGivesTheUtf8Bytes) {
  GraphicsScreen g;
  draw_entry_form(g);
  g.print_at(5, 4, "QUI A \x90" "CRIT");
  Renderer plain;
  Renderer switched;
  switched.set_latin1(true);
  const std::string utf8 = plain.frame(g.state);
  const std::string latin1 = switched.frame(g.state);
  switched.set_latin1(false);
  EXPECT_EQ(switched.frame(g.state), utf8);
  EXPECT_NE(latin1, utf8);
}

}  // namespace
}  // namespace torgen::test
