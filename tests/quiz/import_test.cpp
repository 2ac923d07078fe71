// nivor --import's reading of a CSV file: the rows and the lines they start on, the
// texts as torgen's keyboard and entry form would have made them, and every fault
// with its reason.
#include <gtest/gtest.h>

#include "quiz/csv_rows.h"
#include "quiz/import.h"

namespace torgen::quiz {
namespace {

// The five texts of a record, in order.
std::vector<std::string> texts(const QuestionRecord& r) {
  // The order matches the CSV columns, so an expected list reads in the same order as the row that
  // produced it.
  return {r.question_line1, r.question_line2, r.choices, r.answer, r.verse};
}

// Row numbers must not depend on the line end in use: CR LF counts as one line end, and so does a
// lone LF or a lone CR.
TEST(CsvRows, LineEndsQuotesAndTheLinesRowsStartOn) {
  for (const std::string_view end : {"\r\n", "\n", "\r"}) {
    // The trace spells the line end out, since the raw bytes would be invisible in a failure
    // message.
    SCOPED_TRACE(end == "\n" ? "LF" : end == "\r" ? "CR" : "CR LF");
    const std::string text = "\xEF\xBB\xBF" "a,\"b,c\",\"say \"\"hi\"\"\"" + std::string(end) + std::string(end) +
                             "\"two" + std::string(end) + "lines\",," + std::string(end) + "last";
    const std::vector<CsvRow> rows = read_csv_rows(text);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].line, 1u);
    EXPECT_EQ(rows[0].fields, (std::vector<std::string>{"a", "b,c", "say \"hi\""}));
    EXPECT_EQ(rows[1].line, 3u) << "the empty line is no row, but a line";
    // A line end inside quotes stays in the field byte for byte, not turned into LF.
    EXPECT_EQ(rows[1].fields, (std::vector<std::string>{"two" + std::string(end) + "lines", "", ""}));
    EXPECT_EQ(rows[2].line, 5u);
    EXPECT_EQ(rows[2].fields, (std::vector<std::string>{"last"}));
  }
  // Empty text gives no row, with or without a byte order mark, while a lone comma is a row of two
  // empty fields.
  EXPECT_TRUE(read_csv_rows("").empty());
  EXPECT_TRUE(read_csv_rows("\xEF\xBB\xBF").empty());
  EXPECT_EQ(read_csv_rows(",\r\n")[0].fields, (std::vector<std::string>{"", ""}));
}

TEST(CsvRows, MalformedRowsSayWhyAndReadingGoesOn) {
  const std::vector<CsvRow> rows = read_csv_rows("\"a\"b,c\nd\n\"open\nx");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].fault, "text after the closing quote of field 1");
  EXPECT_EQ(rows[1].fields, std::vector<std::string>{"d"});
  EXPECT_EQ(rows[2].line, 3u);
  EXPECT_EQ(rows[2].fault, "a quoted field is not closed before the end of the file");
}

// Each text as the form would have it: code page 437 as the keyboard maps a typed
// character (an accented capital that code page 437 lacks becomes its letter, a
// glyph of a control code that code), and the answer upper-cased (a to z only).
TEST(Import, TextsAreWhatTypingThemIntoTheFormGives) {
  const std::vector<ImportedRow> rows = import_rows(
      "question_line1,question_line2,choices,answer,verse\r\n"
      "QUI A \xC3\x89" "CRIT?,\xC3\x80 LA FIN \xE2\x98\xBA \xC2\xA7,\"A, B OR C\",\xC3\xA9t\xC3\xA9 noah,GEN 6:14\r\n"
      "\"\",second only,,,\r\n");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].line, 2u);
  EXPECT_TRUE(rows[0].faults.empty());
  // In the answer the accented letters stay the small one, 0x82, while the plain "t" and "noah"
  // between and after them are raised.
  EXPECT_EQ(texts(rows[0].record),
            (std::vector<std::string>{"QUI A \x90" "CRIT?", "A LA FIN \x01 \x15", "A, B OR C", "\x82T\x82 NOAH", "GEN 6:14"}));
  EXPECT_TRUE(rows[1].faults.empty()) << "one question line is enough";
  EXPECT_EQ(texts(rows[1].record), (std::vector<std::string>{"", "second only", "", "", ""}));
}

TEST(Import, HeaderOnlyAsTheFirstRowAndFiveColumnsWithoutOne) {
  // The header's words in the second row are data like any other: "answer" lands in the answer
  // field and comes out upper-cased.
  std::vector<ImportedRow> rows = import_rows("a,b,c,d,e\nquestion_line1,question_line2,choices,answer,verse\n");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].record.question_line1, "question_line1");
  EXPECT_EQ(rows[1].record.answer, "ANSWER");
  // Neither a byte order mark nor quotes around a column name keep the first row from being taken
  // as the header.
  EXPECT_TRUE(import_rows("\xEF\xBB\xBF\"question_line1\",question_line2,choices,answer,verse\r\n").empty());
  EXPECT_TRUE(import_rows("").empty());
}

// Every rule of the form, each refused with its reason; the limits are the form's.
TEST(Import, ARowTheFormWouldRefuseSaysWhy) {
  // These texts fill their fields exactly and are taken; one more character is refused. Length is
  // counted in characters, not bytes: 22 letters and a two-byte accented one make 23.
  const std::string k74(74, 'Q');
  const std::string k22(22, 'A');
  struct Case {
    std::string row;
    std::vector<std::string> faults;  // empty: taken
  } cases[] = {
      {k74 + "," + k74 + "," + k74 + "," + k22 + "," + k22, {}},
      {k74 + "Q,,,,", {"question_line1 has 75 characters, more than 74"}},
      {"Q,,," + k22 + "a,", {"answer has 23 characters, more than 22"}},
      {"Q,,,," + k22 + "\xC3\xA9", {"verse has 23 characters, more than 22"}},
      {"\"SAY \"\"HI\"\"\",,,,", {"question_line1 holds a double quote, which a record cannot hold"}},
      {"Q,UMLAUT \xC2\xA8,,,",
       {"question_line2 holds U+00A8, typed as a double quote, which a record cannot hold"}},
      {"\"TWO\nLINES\",,,,", {"question_line1 holds a line break"}},
      {"\"CR\rINSIDE\",,,,", {"question_line1 holds a line break"}},
      {"Q,,END\x1A,,", {"choices holds U+001A, a control character"}},
      {"Q,,\xE2\x86\x92,,", {"choices holds \xE2\x86\x92 (character 26), the end mark of a set file"}},
      {"Q,,,\xE2\x99\xAA,", {"answer holds \xE2\x99\xAA (character 13), which would end the record's line"}},
      {"Q,,,,\xE2\x97\x99", {"verse holds \xE2\x97\x99 (character 10), which would end the record's line"}},
      {"Q\tTAB,,,,", {"question_line1 holds U+0009, a control character"}},
      {"Q,,,\xE2\x82\xAC" "5,", {"answer holds U+20AC, which torgen's keyboard cannot type"}},
      {"Q,,,,\xC2\xB2", {"verse holds U+00B2, which torgen's keyboard cannot type"}},
      {"Q,\xC3,,,", {"question_line2 holds bytes that are not UTF-8"}},
      {"Q,\xED\xA0\x80,,,", {"question_line2 holds bytes that are not UTF-8"}},
      {",,CHOICES,ANSWER,VERSE", {"has no question: both question lines are empty"}},
      {"A,B,C,D", {"has 4 fields, not 5"}},
      {"A,B,C,D,E,", {"has 6 fields, not 5"}},
      {"\"A\"B,,,,", {"text after the closing quote of field 1"}},
      {"\"A\",\"\"\"\",\xE2\x82\xAC,,\"", {"a quoted field is not closed before the end of the file"}},
      {"\"A\"\"\",\xE2\x82\xAC,,," + k22 + "X",
       {"question_line1 holds a double quote, which a record cannot hold",
        "question_line2 holds U+20AC, which torgen's keyboard cannot type", "verse has 23 characters, more than 22"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const std::vector<ImportedRow> rows = import_rows("\n\n" + c.row + "\n");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].line, 3u);
    // The whole list is compared, so a missing, extra or reordered fault fails. Faults of several
    // fields come in column order, but a row that is malformed as CSV reports that alone, even
    // when its fields hold a double quote or a character that cannot be typed.
    EXPECT_EQ(rows[0].faults, c.faults);
  }
}

TEST(Import, TheSetFileNameIsTheNameWithDatOnce) {
  // The name keeps its case, while an extension typed in small letters comes out as ".DAT" and is
  // not added a second time.
  EXPECT_EQ(import_file_name("quiz"), "quiz.DAT");
  EXPECT_EQ(import_file_name("QUIZ.DAT"), "QUIZ.DAT");
  EXPECT_EQ(import_file_name("quiz.dat"), "quiz.DAT");
  EXPECT_EQ(import_file_name(".DAT"), ".DAT");
}

}  // namespace
}  // namespace torgen::quiz
