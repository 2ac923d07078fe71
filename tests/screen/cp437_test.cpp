// The code page 437 table against the Linux console's cp437 table (Debian's
// console-data, /usr/share/consoletrans/cp437.sfm.gz) and against the standard
// mapping of the code page, glibc's iconv CP437.
#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "screen/cp437.h"

namespace torgen {
namespace {

// Checks the conversions between code page 437 bytes and Unicode in both directions, first against
// the console's table and then against each other. The table is unpacked once for the suite and
// shared by its tests, which are skipped unless it holds 256 bytes. The plain tests after them
// need no outside file, so they still run where the table is missing.
constexpr const char* kSfm = "/usr/share/consoletrans/cp437.sfm.gz";

// The console table: for each byte, the Unicode characters it lists, first one first.
std::map<int, std::vector<char32_t>> read_sfm() {
  std::map<int, std::vector<char32_t>> table;
  // gzip's error text is dropped: a missing file just gives empty output and so an empty table,
  // which SetUp turns into a skip.
  const std::string command = std::string("gzip -dc ") + kSfm + " 2>/dev/null";
  // With pclose as the deleter, every way out of the function closes the pipe; unique_ptr does not
  // call it for a null pipe.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return table;
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) text.append(buffer, n);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string code, uni;
    fields >> code;
    const int byte = std::stoi(code, nullptr, 16);
    while (fields >> uni) {
      // The first field without U+ ends the line, so a remark after the characters is not parsed
      // as hex. A byte that lists no character gets no entry at all.
      if (uni.rfind("U+", 0) != 0) break;
      table[byte].push_back(static_cast<char32_t>(std::stoul(uni.substr(2), nullptr, 16)));
    }
  }
  return table;
}

class Cp437Table : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sfm_ = new std::map<int, std::vector<char32_t>>(read_sfm()); }
  static void TearDownTestSuite() { delete sfm_; }
  void SetUp() override {
    // A skip raised in SetUp keeps the test body from running, so the bodies can look bytes up
    // with at().
    if (sfm_->size() != 256) GTEST_SKIP() << kSfm << " not readable (console-data)";
  }
  static std::map<int, std::vector<char32_t>>* sfm_;
};
std::map<int, std::vector<char32_t>>* Cp437Table::sfm_ = nullptr;

TEST_F(Cp437Table, EveryGlyphIsOneTheConsoleTableListsForItsByte) {
  for (int code = 0; code < 256; ++code) {
    const char32_t ch = cp437_to_unicode(static_cast<std::uint8_t>(code));
    const auto& listed = sfm_->at(code);
    if (code == 0x00) {
      EXPECT_EQ(ch, U' ') << "0x00 shows as a blank, never as NUL";
      continue;
    }
    EXPECT_NE(std::find(listed.begin(), listed.end(), ch), listed.end()) << "code 0x" << std::hex << code;
    // The pointers take the pointer forms U+25BA and U+25C4, which PC fonts carry;
    // 0xE1 is the sharp s, the standard mapping, where the console lists beta first.
    if (code != 0x10 && code != 0x11 && code != 0xE1) {
      EXPECT_EQ(ch, listed.front()) << "code 0x" << std::hex << code;
    }
  }
}

TEST_F(Cp437Table, EveryListedCharacterMapsBackToItsByte) {
  for (const auto& [code, listed] : *sfm_) {
    for (char32_t ch : listed) {
      if (ch < 0x20) continue;                  // NUL: a control character, never a glyph
      // Two bytes list the yen sign, but the way back can give only one of them.
      if (ch == U'\u00A5' && code == 0x7C) continue;  // the yen sign is 0x9D's own glyph
      const auto back = unicode_to_cp437(ch);
      ASSERT_TRUE(back.has_value()) << "U+" << std::hex << static_cast<unsigned>(ch);
      EXPECT_EQ(*back, code) << "U+" << std::hex << static_cast<unsigned>(ch);
    }
  }
}

// The character glibc's iconv gives for `code` in CP437, or 0 when it gives none.
char32_t iconv_cp437(std::uint8_t code) {
  const iconv_t cd = iconv_open("UTF-32LE", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  char in = static_cast<char>(code);
  unsigned char out[4] = {};
  char* in_at = &in;
  char* out_at = reinterpret_cast<char*>(out);
  std::size_t in_left = 1;
  std::size_t out_left = sizeof out;
  const std::size_t done = iconv(cd, &in_at, &in_left, &out_at, &out_left);
  iconv_close(cd);
  if (done == static_cast<std::size_t>(-1) || out_left != 0) return 0;
  return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
}

// Every printable code (the control code range shows its pictures instead) is the
// character of the code page's standard mapping; 0xE1 is the sharp s.
TEST(Cp437, PrintableCodesAreTheStandardMapping) {
  if (iconv_cp437('A') != U'A') GTEST_SKIP() << "iconv has no CP437";
  for (int code = 0x20; code < 0x100; ++code) {
    if (code == 0x7F) continue;  // DEL, shown as its house
    EXPECT_EQ(static_cast<std::uint32_t>(cp437_to_unicode(static_cast<std::uint8_t>(code))),
              static_cast<std::uint32_t>(iconv_cp437(static_cast<std::uint8_t>(code))))
        << "code 0x" << std::hex << code;
  }
  EXPECT_EQ(cp437_to_unicode(0xE1), U'\u00DF');
  EXPECT_EQ(unicode_to_cp437(U'\u00DF'), 0xE1);
  EXPECT_EQ(unicode_to_cp437(U'\u03B2'), 0xE1);
}

// NUL is left out because it shows as a blank, and a blank maps back to 0x20, not to 0x00.
TEST(Cp437, RoundTripsEveryByteButNul) {
  for (int code = 1; code < 256; ++code) {
    const auto back = unicode_to_cp437(cp437_to_unicode(static_cast<std::uint8_t>(code)));
    ASSERT_TRUE(back.has_value()) << code;
    EXPECT_EQ(*back, code);
  }
  EXPECT_EQ(unicode_to_cp437(U' '), 0x20);
}

TEST(Cp437, GlyphsAreNeverControlCharacters) {
  for (int code = 0; code < 256; ++code) {
    const char32_t ch = cp437_to_unicode(static_cast<std::uint8_t>(code));
    // Both control ranges are excluded: below 0x20, and 0x7F to 0x9F. Byte 0x7F itself has a
    // glyph, U+2302.
    EXPECT_FALSE(ch < 0x20 || (ch >= 0x7F && ch <= 0x9F)) << code;
  }
  EXPECT_EQ(cp437_to_unicode(0x01), U'\u263A');
  EXPECT_EQ(cp437_to_unicode(0x7F), U'\u2302');
  EXPECT_EQ(cp437_to_unicode(0xFF), U'\u00A0');
}

TEST(Cp437, AsciiIsItselfAndControlsAndUnknownsAreNothing) {
  for (char32_t ch = 0x20; ch < 0x7F; ++ch) EXPECT_EQ(unicode_to_cp437(ch), static_cast<std::uint8_t>(ch));
  for (char32_t ch : {U'\0', U'\a', U'\t', U'\n', U'\x1B', U'\x1F', U'\x7F', U'\x80', U'\x9B', U'\x9F'})
    EXPECT_FALSE(unicode_to_cp437(ch).has_value()) << static_cast<unsigned>(ch);
  for (char32_t ch : {U'\u20AC', U'\u4E2D', U'\U0001F600', U'\U0010FFFF'})
    EXPECT_FALSE(unicode_to_cp437(ch).has_value()) << static_cast<unsigned>(ch);
  EXPECT_EQ(unicode_to_cp437(U'\u25C6'), 0x04);
  // The no-break space has its own byte, 0xFF, apart from the ordinary space at 0x20.
  EXPECT_EQ(unicode_to_cp437(U'\u00A0'), 0xFF);
  EXPECT_EQ(unicode_to_cp437(U'\u2500'), 0xC4);
}

// Whole texts: code page 437 out as glyphs, typed UTF-8 in as the keyboard maps it,
// and bytes from outside meant as UTF-8 shown without a control among them.
TEST(Cp437, TextsBetweenCodePage437AndUtf8) {
  const struct {
    std::string_view cp437;
    std::string_view utf8;
  } out[] = {
      {"NOAH", "NOAH"},
      {"\x1B]0;PWNED\x07 \x1B" "c", "\u2190]0;PWNED\u2022 \u2190" "c"},  // ESC and BEL as ← and •
      {"\x9B\x90\xE1\x7F\x0D\x0A", "\u00A2\u00C9\u00DF\u2302\u266A\u25D9"},  // a C1 byte as ¢
      {std::string_view("\0", 1), " "},
  };
  for (const auto& c : out) EXPECT_EQ(cp437_to_utf8(c.cp437), c.utf8) << testing::PrintToString(std::string(c.cp437));

  const struct {
    std::string_view utf8;
    std::string_view cp437;
  } in[] = {
      {"no\u00EBl", "no\x89l"},                 // noël
      {"NO\u00CBL", "NOEL"},                     // Ë, which the code page lacks, as E
      {"stra\u00DFe \u03B2", "stra\xE1" "e \xE1"},  // ß and β are one code
      {"a\tb", "a b"},
      {"a\x1B[31mb\x07", "a[31mb"},             // controls give nothing
      {"\xEB\xC3x\xC2\x9B", "x"},              // bytes that are not UTF-8, and C1 CSI
      {"\u20AC1", "1"},                          // €: not in the code page
  };
  for (const auto& c : in) EXPECT_EQ(cp437_from_utf8(c.utf8), c.cp437) << testing::PrintToString(std::string(c.utf8));

  const struct {
    std::string_view bytes;
    std::string_view shown;
  } names[] = {
      {"QUIZ.DAT", "QUIZ.DAT"},
      {"no\u00EBl.DAT", "no\u00EBl.DAT"},                           // UTF-8 stays
      {"\x1B]0;NAME\x07X.DAT", "\u2190]0;NAME\u2022X.DAT"},       // OSC 0 as glyphs
      {"\x1B]52;c;SGk=\x07", "\u2190]52;c;SGk=\u2022"},           // OSC 52
      {"A\nB\rC\x7F", "A\u25D9B\u266AC\u2302"},
      {"\x9B" "2J", "\u00A2" "2J"},                                // a lone C1 byte
      {"\xC2\x9B" "2J", "\u252C\u00A2" "2J"},                    // C1 CSI in UTF-8: its bytes' glyphs
      {"\xFF\xFE", "\u00A0\u25A0"},
  };
  for (const auto& c : names) {
    EXPECT_EQ(shown_utf8(c.bytes), c.shown) << testing::PrintToString(std::string(c.bytes));
    for (const char b : shown_utf8(c.bytes)) {
      const auto u = static_cast<std::uint8_t>(b);
      EXPECT_TRUE(u >= 0x20 && u != 0x7F) << "a control byte in what is shown";
    }
  }
}

}  // namespace
}  // namespace torgen
