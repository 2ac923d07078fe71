// The text functions: upper-casing, length, comparison, joining and storing texts.
#include "keyboard/text.h"

#include <gtest/gtest.h>

#include "errors/error.h"

namespace torgen {
namespace {

TEST(TextTest, ToUpperChangesOnlyAsciiLetters) {
  EXPECT_EQ(to_upper("y"), "Y");
  // The neighbours of both letter ranges must stay: ` and { sit beside a to z, @ and [ beside A to
  // Z, so a bound off by one shows here.
  EXPECT_EQ(to_upper("abc xyz{`@[AZ09"), "ABC XYZ{`@[AZ09");
  EXPECT_EQ(to_upper("e\x82"), "E\x82");  // the accented letter 130 stays
  // The explicit length 3 keeps the zero byte inside the text; a view made from the bare literal
  // would end after the a.
  EXPECT_EQ(to_upper(std::string_view("a\0b", 3)), std::string_view("A\0B", 3));
  EXPECT_EQ(to_upper(""), "");
}

TEST(TextTest, LengthCountsBytes) {
  EXPECT_EQ(text_length(""), 0);
  EXPECT_EQ(text_length(std::string_view("\0\xFF", 2)), 2);
  EXPECT_EQ(text_length(Text(kTextLimit, 'x')), 32767);
}

TEST(TextTest, CompareIsUnsignedBytewiseAndShorterFirst) {
  struct Case {
    std::string_view a, b;
    int sign;
  };
  const Case cases[] = {
      {"", "", 0},          {"Y", "Y", 0},     {"Y", "y", -1},  {"N", "Y", -1},
      {"", "Y", -1},        {"YES", "Y", 1},   {"\x80", "a", 1},  // 128 sorts after 97
      {"AB", "AC", -1},     {std::string_view("A\0", 2), "A", 1},
  };
  for (const Case& c : cases) {
    const int order = compare_text(c.a, c.b);
    // Reduces the result to -1, 0 or 1, so only the sign of compare_text matters, not its size.
    EXPECT_EQ((order > 0) - (order < 0), c.sign) << '"' << c.a << "\" vs \"" << c.b << '"';
  }
}

TEST(TextTest, ConcatJoinsUpToTheLimit) {
  EXPECT_EQ(concat_text("QUIZSET1", ".DAT"), "QUIZSET1.DAT");
  EXPECT_EQ(text_length(concat_text("QUIZSET1", ".DAT")), 12);
  EXPECT_EQ(concat_text(Text(kTextLimit - 4, 'a'), ".DAT").size(), kTextLimit);
  try {
    // One byte too many: kTextLimit - 3 + 4 is kTextLimit + 1, while the - 4 above fits exactly.
    concat_text(Text(kTextLimit - 3, 'a'), ".DAT");
    FAIL() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.number, err::kIllegalFunctionCall);
  }
}

TEST(TextTest, AssignReplacesAndToleratesItsOwnValue) {
  Text variable = "OLD";
  assign_text(variable, "NEW VALUE");
  EXPECT_EQ(variable, "NEW VALUE");
  assign_text(variable, variable);
  EXPECT_EQ(variable, "NEW VALUE");
  // The source starts at byte 4 of the text being replaced, so clearing the variable before
  // copying would lose it.
  assign_text(variable, std::string_view(variable).substr(4));  // a view into itself
  EXPECT_EQ(variable, "VALUE");
  assign_text(variable, "");
  EXPECT_EQ(variable, "");
}

}  // namespace
}  // namespace torgen
