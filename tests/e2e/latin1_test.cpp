// The real torgen on a terminal whose character set is ISO 8859-1, not UTF-8: it finds
// that out at start, draws the form's boxes in the DEC line-drawing set, reads typed
// Latin-1 bytes as their characters and stores them as code page 437.
#include "e2e/e2e_support.h"

namespace torgen::e2e {
namespace {

// Whether (row, column) on shows `text` (UTF-8, any number of bytes a cell).
bool shows(const VtermScreen& screen, int row, int column, std::string_view text) {
  return row_part(screen, row, column).starts_with(text);
}

class Latin1Terminal : public TorgenTest {
 protected:
  Latin1Terminal() { latin1_terminal_ = true; }
  // Waits until (row, column) shows `text` and the cursor stands at (cursor_row, cursor_column).
  void wait_shows(int row, int column, std::string_view text, int cursor_row, int cursor_column) {
    wait([&](const VtermScreen& s) {
      return shows(s, row, column, text) && s.cursor_row() == cursor_row && s.cursor_column() == cursor_column;
    }, text);
  }
};

// Whether `out` holds a UTF-8 box-drawing character (U+2500..U+257F).
bool has_utf8_box_drawing(std::string_view out) {
  return out.find("\xE2\x94") != std::string_view::npos || out.find("\xE2\x95") != std::string_view::npos;
}

TEST_F(Latin1Terminal, TypedLatin1IsStoredAsCodePage437AndTheBoxesAreDrawn) {
  start();
  // The naming screen shows no trace of the start-up check.
  EXPECT_EQ(screen().row_text(1), "");
  name_set("ECRIT");
  session().settle();
  // The frame, the banner and the question box, as on a UTF-8 terminal.
  EXPECT_TRUE(row_is(screen(), 1, 1, "┌──" + std::string(text::kBanner) +
                                         "───────────────┐"));
  EXPECT_TRUE(shows(screen(), 4, 1, "│ ┌──────────")) << screen().row_text(4);
  EXPECT_TRUE(shows(screen(), 25, 1, "└──────────")) << screen().row_text(25);
  EXPECT_TRUE(shows(screen(), 25, 80, "┘"));

  type("QUI A \xC9" "CRIT");  // É as one byte
  wait_shows(5, 1, "│ │QUI A ÉCRIT", 5, 15);
  type(key::kEnter);
  wait_cursor(6, 4);
  type(key::kEnter);
  wait_at(8, 3, "MULTIPLE CHOICE (OPTIONAL)", 10, 4);
  type("\xA7 \xBD");  // § and ½
  type(key::kEnter);
  wait_at(13, 3, "CORRECT ANSWER", 15, 4);
  type("\xE9t\xE9");  // été
  type(key::kEnter);
  wait_at(18, 3, "VERSE WHERE QUESTION IS FOUND", 20, 4);
  type("JEAN 1:1");
  type(key::kEnter);
  wait_prompt23(27, text::kConfirm);
  EXPECT_TRUE(shows(screen(), 10, 4, "§ ½"));
  EXPECT_TRUE(shows(screen(), 15, 4, "été"));
  answer_row23("Y");
  wait_prompt23(18, text::kAnotherQuestion);
  EXPECT_EQ(read_file(dir_.file("ECRIT.DAT")),
            "\"QUI A \x90" "CRIT\",\"\",\"\x15 \xAB\",\"\x82T\x82\",\"JEAN 1:1\"\r\n");

  // Only bytes a Latin-1 terminal shows: no UTF-8 line drawing, the DEC set instead.
  EXPECT_FALSE(has_utf8_box_drawing(session().raw_output()));
  EXPECT_NE(session().raw_output().find("\x1b(0"), std::string::npos);

  answer_row23("N");
  wait([](const VtermScreen& s) { return s.text().find(text::kAnotherSet) != std::string::npos; }, "another set?");
  type("N");
  type(key::kEnter);
  wait([](const VtermScreen& s) { return s.text().find(text::kDiskPrompt) != std::string::npos; }, "the disk prompt");
  session().signal(SIGTERM);
  session().wait_exit();
  // ASCII is designated again before the main screen comes back.
  const std::string& out = session().raw_output();
  EXPECT_LT(out.rfind("\x1b(0"), out.rfind("\x1b(B"));
  EXPECT_LT(out.rfind("\x1b(B"), out.rfind("\x1b[?1049l"));
}

// A UTF-8 terminal answers the same check with one column: it keeps UTF-8 and the
// Unicode line-drawing characters.
// Keys typed before torgen started are read once the terminal has told its character
// set: a Latin-1 É typed ahead is É.
TEST_F(Latin1Terminal, KeysTypedBeforeTheStartAreReadAsLatin1) {
  PtyOptions options;
  options.working_directory = dir_.path();
  options.latin1 = true;
  options.typed_before_start = "\xC9T\xC9";
  session_ = std::make_unique<PtySession>(TORGEN_BINARY, options);
  wait_shows(10, 50, "ÉTÉ", 10, 53);
  type("\r");
  wait_at(1, 4, text::kBanner, 5, 4);
}

class Utf8Terminal : public TorgenTest {};

// Keys typed ahead are decoded by themselves: an Esc at their end is Esc (which
// empties the line), never the start of a sequence with the terminal's first reply.
TEST_F(Utf8Terminal, AnEscTypedBeforeTheStartIsEscNotTheStartOfAReply) {
  PtyOptions options;
  options.working_directory = dir_.path();
  options.typed_before_start = "AB\x1b";
  session_ = std::make_unique<PtySession>(TORGEN_BINARY, options);
  wait_at(10, 10, text::kNamePrompt, 10, 50);
  session().settle();
  EXPECT_TRUE(row_is(screen(), 10, 10, text::kNamePrompt)) << screen().row_text(10);
  type("CD");
  wait_at(10, 50, "CD", 10, 52);
  EXPECT_TRUE(row_is(screen(), 10, 10, std::string(text::kNamePrompt) + "CD")) << screen().row_text(10);
}

TEST_F(Utf8Terminal, KeepsUtf8AndTheUnicodeLines) {
  start();
  name_set("UTF");
  session().settle();
  type("\xC3\x89" "T\xC3\x89");  // ÉTÉ
  wait([](const VtermScreen& s) { return shows(s, 5, 4, "ÉTÉ") && s.cursor_column() == 7; }, "ÉTÉ");
  EXPECT_TRUE(has_utf8_box_drawing(session().raw_output()));
  EXPECT_EQ(session().raw_output().find("\x1b(0"), std::string::npos);
}

}  // namespace
}  // namespace torgen::e2e
