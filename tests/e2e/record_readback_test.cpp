// What the entry form stores reads back as the quiz program reads it: the double
// quote and character 26 are refused with the bell however they are typed (a legacy
// terminal, the kitty keyboard protocol, a Unicode glyph, redirected bytes), and
// every other character, the glyphs of control codes among them, stays as typed.
#include <algorithm>
#include <array>
#include <optional>

#include "e2e/e2e_support.h"
#include "qset/qset_reader.h"
#include "screen/cp437.h"

namespace torgen::e2e {
namespace {

using Record = SetRecord;

// The set file read with the quiz program's rules; nothing when a line does not read
// as a record or the file does not end with a line end.
std::optional<std::vector<Record>> read_back(const std::string& bytes) {
  SetReading reading = read_set_bytes(bytes);
  if (!reading.unreadable.empty() || !bytes.ends_with("\r\n")) return std::nullopt;
  return std::move(reading.records);
}

// A text of code page 437 as the screen shows it, in UTF-8.
std::string as_shown(std::string_view cp437) {
  std::string out;
  for (char c : cp437) append_utf8(out, cp437_to_unicode(static_cast<std::uint8_t>(c)));
  return out;
}

// a..z upper-cased, as the answer is stored.
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// One class of characters typed into every field: the keys as the terminal sends
// them, the item stored (code page 437) and how many keys are refused.
struct TypedCase {
  const char* name;
  bool kitty;
  std::string keys;
  std::string stored;
  int refused;
};

// How a case shows in test listings and failure messages.
[[maybe_unused]] void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

class ReadBack : public TorgenTest, public testing::WithParamInterface<TypedCase> {};

TEST_P(ReadBack, EveryFieldReadsBackAsTheFormShowsIt) {
  const TypedCase& c = GetParam();
  kitty_terminal_ = c.kitty;
  start();
  name_set("RB");
  enter_question(c.keys, c.keys, c.keys, c.keys, c.keys);
  // The first 22 cells of each field: the text, then blanks.
  const std::string shown = as_shown(c.stored) + std::string(22 - c.stored.size(), ' ');
  for (int row : {5, 6, 10, 15, 20}) {
    EXPECT_EQ(row_part(screen(), row, 4, 22), shown) << "row " << row;
  }
  answer_row23("Y");
  wait_prompt23(18, text::kAnotherQuestion);
  const std::string file = read_file(dir_.file("RB.DAT"));
  const std::optional<std::vector<Record>> records = read_back(file);
  ASSERT_TRUE(records.has_value()) << testing::PrintToString(file);
  const Record expected{c.stored, c.stored, c.stored, upper(c.stored), c.stored};
  EXPECT_EQ(*records, std::vector<Record>{expected}) << testing::PrintToString(file);
  const std::string& out = session().raw_output();
  EXPECT_EQ(std::count(out.begin(), out.end(), '\a'), 5 * c.refused);
}

INSTANTIATE_TEST_SUITE_P(
    Characters, ReadBack,
    testing::Values(
        TypedCase{"Quote", false, "SAY \"HI\" NOW", "SAY HI NOW", 2},
        TypedCase{"CtrlZ", false, "ab\x1a" "cd", "abcd", 1},
        TypedCase{"RightArrowGlyph", false, "ab\xE2\x86\x92" "cd", "abcd", 1},
        TypedCase{"KittyCtrlZ", true, "ab\x1b[122;5u" "cd", "abcd", 1},
        TypedCase{"KittyQuote", true, "a\"b\x1b[39;2u" "c", "abc", 2},  // shifted ' reported as a key
        TypedCase{"KittyRightArrowGlyph", true, "ab\x1b[8594u" "cd", "abcd", 1},
        TypedCase{"GlyphsOfControlCodes", false, "\xC2\xA7\xE2\x99\xA5\xE2\x86\x90\xE2\x97\x98\xE2\x8C\x82",
                  "\x15\x03\x1b\x08\x7f", 0},
        TypedCase{"KittyGlyphsOfControlCodes", true, "\xC2\xA7\xE2\x99\xA5\x1b[8592u", "\x15\x03\x1b", 0},
        // The note (13) and the inverse circle (10) are refused: either would end the
        // record's line in the middle of an item.
        TypedCase{"LineEndGlyphs", false, "A\xE2\x99\xAA\xE2\x97\x99" "B", "AB", 2},
        TypedCase{"KittyLineEndGlyphs", true, "A\xE2\x99\xAA\x1b[9689u" "B", "AB", 2},
        TypedCase{"ApostrophesCommasBlanks", false, " 'A', B ,C ", " 'A', B ,C ", 0},
        TypedCase{"OtherControlCharacters", false, "\x01\x04\x19", "\x01\x04\x19", 0}),
    [](const testing::TestParamInfo<TypedCase>& p) { return std::string(p.param.name); });

class NamingPrompt : public TorgenTest {};

// The naming prompt keeps its own item rules: a quoted name is the text inside.
TEST_F(NamingPrompt, KeepsQuotesForItsItemRules) {
  start();
  type("\"QT\"");
  wait_at(10, 50, "\"QT\"", 10, 54);
  name_set("");
  enter_question("Q", "", "", "", "");
  answer_row23("Y");
  wait_prompt23(18, text::kAnotherQuestion);
  EXPECT_EQ(read_file(dir_.file("QT.DAT")), "\"Q\",\"\",\"\",\"\",\"\"\r\n");
}

class RedirectedReadBack : public testing::TestWithParam<InputKind> {
 protected:
  TempDir dir_;
};

// Bytes from a file or a pipe: the quote and byte 26 are refused with the bell in the
// five fields and nowhere else; the records read back as typed without them.
TEST_P(RedirectedReadBack, RefusedBytesNeverReachTheFile) {
  const std::string fields = "SAY \"HI\"\rab\x1a" "cd\r\"\"\ryes \x1a\rJN\r";
  const std::string input = "\"RB\"\r" + fields + "Y\rY\r" + "SECOND\r\r\r\r\rY\rN\rN\r";
  const RedirectedRun run = run_redirected(dir_, input, GetParam());
  EXPECT_EQ(run.status, 0) << run.out;
  const std::string file = read_file(dir_.file("RB.DAT"));
  const std::optional<std::vector<Record>> records = read_back(file);
  ASSERT_TRUE(records.has_value()) << testing::PrintToString(file);
  EXPECT_EQ(*records, (std::vector<Record>{{"SAY HI", "abcd", "", "YES ", "JN"}, {"SECOND", "", "", "", ""}}));
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\a'), 6);
}

INSTANTIATE_TEST_SUITE_P(Input, RedirectedReadBack, testing::Values(InputKind::kFile, InputKind::kPipe),
                         [](const testing::TestParamInfo<InputKind>& p) {
                           return std::string(p.param == InputKind::kFile ? "FromFile" : "FromPipe");
                         });

}  // namespace
}  // namespace torgen::e2e
