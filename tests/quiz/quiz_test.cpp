// The quiz program's rules: judging, the shuffled order and its seed, the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "quiz/judging.h"
#include "quiz/quiz.h"
#include "quiz/round_model.h"

namespace torgen::quiz {
namespace {

// Right is equal after folding letter case and accents, marks and apostrophes, and
// blanks; what changes a word (a blank, a digit, a letter) still counts. The texts
// are code page 437: \x90 is É, \x82 é, \x89 ë, \xE1 ß.
TEST(Judging, WhatAPlayerCannotHelpIsForgiven) {
  const struct {
    const char* typed;
    const char* answer;
    bool right;
  } cases[] = {
      // letter case and blanks
      {"NOAH", "NOAH", true},
      {"noah", "NOAH", true},
      {"  Noah  ", "NOAH", true},
      {"pharaoh's   daughter", "PHARAOH'S DAUGHTER", true},
      {"PHARAOH'S\tDAUGHTER", "PHARAOH'S DAUGHTER", true},
      {"MOSES", " MOSES ", true},
      {"", "", true},
      {"   ", "", true},
      // every letter's case, and an accented letter as its plain one
      {"\x82sau", "\x90SAU", true},  // ésau / ÉSAU
      {"esau", "\x90SAU", true},
      {"\x90SAU", "ESAU", true},
      {"no\x89l", "NOEL", true},         // noël
      {"no\x89l", "NO\x89L", true},     // noël / NOëL (code page 437 has no Ë)
      {"\x87" "a", "\x80" "A", true},      // ça / ÇA
      {"\xA4" "u", "\xA5" "U", true},      // ñu / ÑU
      {"\x91", "\x92", true},              // æ / Æ: one letter, no plain form
      {"stra\xE1" "e", "STRASSE", true},    // ß is SS
      {"\xE5", "\xE4", true},              // σ / Σ
      // marks as blanks, the apostrophe as nothing
      {"noah.", "NOAH", true},
      {"st peter", "ST. PETER", true},
      {"st. peter", "ST PETER", true},
      {"gen 6 14", "GEN 6:14", true},
      {"yes!", "YES", true},
      {"\"noah\"", "NOAH", true},
      {"abed nego", "ABED-NEGO", true},
      {"PHARAOHS DAUGHTER", "PHARAOH'S DAUGHTER", true},
      {"o'clock", "OCLOCK", true},
      // what changes a word
      {"NOA", "NOAH", false},
      {"NOAHS", "NOAH", false},
      {"kingdavid", "KING DAVID", false},
      {"614", "6:14", false},
      {"GEN 1", "GEN1", false},
      {"abednego", "ABED-NEGO", false},
      {"\x82", "\x8A", true},   // é / è: both E
      {"\x82", "\x93", false},  // é / ô
      {"\xE0", "A", false},     // α is not a
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answers_match(c.typed, c.answer), c.right) << testing::PrintToString(std::string(c.typed)) << " / "
                                                         << testing::PrintToString(std::string(c.answer));
  }
  EXPECT_EQ(judged_form("  a  b\t c "), "A B C");
  EXPECT_EQ(judged_form(" St. Peter's, \x90sau! "), "ST PETERS ESAU");
}

TEST(Shuffle, ASeedGivesOneOrderEverywhere) {
  const std::vector<std::uint32_t> order = shuffled_order(10, 7);
  // Pinned: the same seed must repeat the same round on every build.
  EXPECT_EQ(order, shuffled_order(10, 7));
  // Sorting a copy leaves the order intact for the comparisons below; a repeated or skipped index
  // would make the sorted copy differ from 0 to 9.
  std::vector<std::uint32_t> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::uint32_t> all(10);
  std::iota(all.begin(), all.end(), 0u);
  EXPECT_EQ(sorted, all) << "every question once";
  EXPECT_NE(order, shuffled_order(10, 8));
  EXPECT_NE(order, all);
  EXPECT_EQ(shuffled_order(0, 1), std::vector<std::uint32_t>{});
  EXPECT_EQ(shuffled_order(1, 1), std::vector<std::uint32_t>{0});
}

// A literal order catches a change in how the seed is turned into an order, which comparing two
// calls within one build cannot.
TEST(Shuffle, TheOrderOfASeedIsFixed) {
  EXPECT_EQ(shuffled_order(6, 42), (std::vector<std::uint32_t>{3, 1, 5, 2, 4, 0}));
}

// The strings in args and name own the characters argv points to, so they must outlive the call.
// The count includes the program name but not the closing null: {"-"} gives 2, with three entries
// in argv.
Options parse(std::vector<std::string> args) {
  std::vector<char*> argv;
  std::string name = "nivor";
  argv.push_back(name.data());
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return parse_options(static_cast<int>(args.size() + 1), argv.data());
}

TEST(CommandLine, ModesSetsAndSeeds) {
  Options o = parse({});
  EXPECT_EQ(o.mode, Options::Mode::kPlay);
  EXPECT_TRUE(o.sets.empty());
  o = parse({"--shuffle", "QUIZ"});
  EXPECT_TRUE(o.shuffle);
  EXPECT_FALSE(o.seed);
  EXPECT_EQ(o.sets, std::vector<std::string>{"QUIZ"});
  // The largest 64-bit value, 2^64 - 1, is accepted and turns shuffling on by itself; one more is
  // a usage error, not a wrap to 0.
  o = parse({"--seed=18446744073709551615", "QUIZ"});
  EXPECT_TRUE(o.shuffle);
  EXPECT_EQ(o.seed, 18446744073709551615u);
  EXPECT_EQ(parse({"--seed", "18446744073709551616"}).mode, Options::Mode::kUsageError);
  o = parse({"--check", "A", "B"});
  EXPECT_EQ(o.mode, Options::Mode::kCheck);
  EXPECT_EQ(o.sets, (std::vector<std::string>{"A", "B"}));
  // After "--" even a known option is taken as a set name.
  o = parse({"--", "--check"});
  EXPECT_EQ(o.mode, Options::Mode::kPlay);
  EXPECT_EQ(o.sets, std::vector<std::string>{"--check"});
  EXPECT_EQ(parse({"-"}).sets, std::vector<std::string>{"-"});
  EXPECT_EQ(parse({"--json", "X", "--help"}).mode, Options::Mode::kHelp);
}

}  // namespace
}  // namespace torgen::quiz
