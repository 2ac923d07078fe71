// KeyDecoder on a terminal whose character set is Latin-1, and the cursor position
// report that tells such a terminal from a UTF-8 one.
//
// Keys are written as in key_decoder_test.cpp: "ch N", "glyph N", "ext N", "drop",
// with " alt" when the watcher sees Alt; the report as "report ROW;COLUMN" and the
// device attributes reply as "attributes".
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "keyboard/key_decoder.h"
#include "screen/cp437.h"
#include "terminal/reply_parser.h"

namespace torgen {
namespace {

// A reply as text.
std::string describe(const TerminalReply& r) {
  switch (r.kind) {
    case TerminalReply::Kind::kCursorPosition: return "report " + std::to_string(r.row) + ";" + std::to_string(r.column);
    case TerminalReply::Kind::kDeviceAttributes: return "attributes";
    default: return "other reply";
  }
}

// A key as text.
std::string describe(const HostKey& d) {
  const KeyEvent& e = d.event;
  std::string s;
  switch (e.kind) {
    case KeyEvent::Kind::kCharacter: s = (e.glyph ? "glyph " : "ch ") + std::to_string(e.code); break;
    case KeyEvent::Kind::kExtended: s = "ext " + std::to_string(e.code); break;
    case KeyEvent::Kind::kCtrlBreak: s = "break"; break;
    case KeyEvent::Kind::kDropped: s = "drop"; break;
  }
  if (d.watch.alt) s += " alt";
  return s;
}

std::string taken(KeyDecoder& decoder) {
  std::string s;
  const auto add = [&s](const std::string& item) {
    if (!s.empty()) s += ", ";
    s += item;
  };
  for (const HostKey& k : decoder.take()) add(describe(k));
  for (const std::string& r : decoder.take_replies()) {
    if (const auto reply = parse_reply(r)) add(describe(*reply));
  }  // kept aside: after the keys
  return s;
}

// Decodes `bytes` one byte a feed, as the console reads them, then lets the Esc
// timeout pass.
std::string decode(std::string_view bytes, bool latin1, bool expect_report = false) {
  KeyDecoder decoder;
  decoder.set_latin1(latin1);
  decoder.expect_cursor_report(expect_report);
  for (const char b : bytes) decoder.feed(std::string_view(&b, 1));
  decoder.elapse(KeyDecoder::kEscTimeout);
  return taken(decoder);
}

// Each byte 0x80..0xFF typed on a Latin-1 terminal gives exactly the key that its
// character typed on a UTF-8 terminal gives.
TEST(Latin1DecoderTest, EveryHighByteIsItsCharacterAsUtf8Gives) {
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    std::string utf8;
    append_utf8(utf8, static_cast<char32_t>(byte));
    const std::string latin1(1, static_cast<char>(byte));
    const std::string want = decode(utf8, false);
    EXPECT_EQ(decode(latin1, true), want) << "byte " << byte;
    EXPECT_FALSE(want.empty()) << "byte " << byte << ": a key, not nothing";
    // With Alt (ESC first), as a UTF-8 terminal's Alt with the same character.
    EXPECT_EQ(decode("\x1b" + latin1, true), decode("\x1b" + utf8, false)) << "Alt, byte " << byte;
  }
}

TEST(Latin1DecoderTest, LettersSignsAndWhatCodePage437Lacks) {
  const struct {
    std::string bytes;
    std::string keys;
  } cases[] = {
      {"\xC9", "ch 144"},  // É
      {"\xE9", "ch 130"},  // é
      {"\xC7", "ch 128"},  // Ç
      {"\xFF", "ch 152"},  // ÿ
      {"\xBD", "ch 171"},  // ½
      {"\xA0", "ch 255"},  // no-break space
      {"\xA7", "glyph 21"},  // §: its glyph, never Ctrl+U
      {"\xB6", "glyph 20"},  // ¶
      {"\xDF", "ch 225"},  // ß: code page 437's 0xE1
      {"\xC0", "ch 65"},   // À: its base letter, as the UTF-8 path gives it
      {"\xD7", "ch 120"},  // ×
      {"\xB2", "drop"},    // ², code 253, which the key layer drops
      {"\xA4", "drop"},    // ¤: code page 437 lacks it
      {"\xDE", "drop"},    // Þ
      {"\x9B", "drop"},    // a C1 byte (xterm's eight-bit Alt+Ctrl+[): no character
      {"\xE9\x1b[A\xE8", "ch 130, ext 72, ch 138"},  // sequences between the letters
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes, true), c.keys) << testing::PrintToString(c.bytes);
}

TEST(Latin1DecoderTest, TheSetNameTypedInLatin1) {
  EXPECT_EQ(decode("QUI A \xC9" "CRIT", true), "ch 81, ch 85, ch 73, ch 32, ch 65, ch 32, ch 144, ch 67, ch 82, ch 73, ch 84");
  // The same bytes read as UTF-8 lose the É: the fault a Latin-1 terminal had.
  EXPECT_EQ(decode("\xC9" "C", false), "ch 67");
}

// ß and β are one code, 0xE1, whether typed in UTF-8 or (ß) in Latin-1.
TEST(Latin1DecoderTest, SharpSAndBetaAreOneCode) {
  EXPECT_EQ(decode("\xC3\x9F", false), "ch 225");  // ß in UTF-8
  EXPECT_EQ(decode("\xCE\xB2", false), "ch 225");  // β in UTF-8
  EXPECT_EQ(decode("\xDF", true), "ch 225");       // ß in Latin-1
  EXPECT_EQ(decode("STRA\xC3\x9F" "E", false), "ch 83, ch 84, ch 82, ch 65, ch 225, ch 69");
}

TEST(Latin1DecoderTest, EscAndAHighByteApartOrTogether) {
  KeyDecoder d;
  d.set_latin1(true);
  d.feed("\x1b");
  EXPECT_EQ(taken(d), "");
  d.feed("\xE9");  // within the timeout: Alt+é, which the PC lacks
  EXPECT_EQ(taken(d), "drop alt");
  d.feed("\x1b");
  d.elapse(KeyDecoder::kEscTimeout);
  d.feed("\xE9");  // after it: Esc, then é
  EXPECT_EQ(taken(d), "ch 27, ch 130");
}

// CSI row ; column R is the report only while one is expected; otherwise it is F3
// with modifiers, as before.
TEST(Latin1DecoderTest, CursorReportOnlyWhileExpected) {
  const struct {
    std::string bytes;
    bool expected;
    std::string keys;
  } cases[] = {
      {"\x1b[1;3R", true, "report 1;3"},
      {"\x1b[1;2R", true, "report 1;2"},
      {"\x1b[24;80R", true, "report 24;80"},
      {"\x1b[1;2R", false, "ext 86"},   // Shift+F3
      {"\x1b[1;3R", false, "ext 106 alt"},  // Alt+F3
      // one report: the next of the same form is a key again
      {"\x1b[1;2R\x1b[1;2R", true, "ext 86, report 1;2"},
      // a key typed before the report stays a key
      {"a\x1b[1;3R", true, "ch 97, report 1;3"},
      // the device attributes reply ends the expectation: the report will not come
      {"\x1b[?62c\x1b[1;2R", true, "ext 86, attributes"},
      // not of the report's form: decoded as ever
      {"\x1b[R", true, "ext 61"},
      {"\x1b[1;2;3R", true, "ext 86"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode(c.bytes, false, c.expected), c.keys) << testing::PrintToString(c.bytes);
  }
}

// A terminal that never finishes its replies: once torgen stops waiting for them, the
// report is not expected any more, and Shift+F3 and Alt+F3 are keys again.
TEST(Latin1DecoderTest, CursorReportNotExpectedOnceTheRepliesAreGivenUp) {
  KeyDecoder decoder;
  decoder.expect_cursor_report(true);
  decoder.await_replies();
  decoder.stop_awaiting();
  decoder.feed("\x1b[1;2R");
  decoder.feed("\x1b[1;3R");
  EXPECT_EQ(taken(decoder), "ext 86, ext 106 alt");
}

// Random bytes in Latin-1, with a report awaited now and then: nothing sticks, the
// held bytes stay bounded, no impossible key comes out, and afterwards a key is a key.
TEST(Latin1DecoderTest, RandomBytesNeverStickOrGrow) {
  std::mt19937 rng(20261225);
  const std::string alphabet = std::string("\x1B\x1B\x1B[[[OOOPP\\ 0123456789;;;R~ABc?\r\x80\x9B\xA0\xC9\xE9\xFF");
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<std::size_t> piece(1, 16);
  std::uniform_int_distribution<int> wait(0, 40);
  KeyDecoder decoder;
  decoder.set_latin1(true);
  for (int round = 0; round < 20000; ++round) {
    if (round % 11 == 0) decoder.expect_cursor_report(true);
    std::string bytes;
    for (std::size_t i = piece(rng); i > 0; --i) bytes += alphabet[pick(rng)];
    decoder.feed(bytes);
    ASSERT_LE(decoder.held_bytes(), KeyDecoder::kMaxSequence);
    if (round % 5 == 0) decoder.elapse(std::chrono::milliseconds(wait(rng)));
    decoder.take_replies();
    for (const HostKey& d : decoder.take()) {
      const KeyEvent& e = d.event;
      if (e.kind == KeyEvent::Kind::kCharacter) {
        EXPECT_NE(e.code, 0);
        EXPECT_NE(e.code, 253);
      }
      if (e.kind == KeyEvent::Kind::kExtended) {
        EXPECT_NE(e.code, 0);
      }
    }
  }
  decoder.elapse(KeyDecoder::kEscTimeout);
  EXPECT_FALSE(decoder.holding());
  decoder.take();
  decoder.expect_cursor_report(false);
  decoder.feed("\x1B[A" "\xC9");
  EXPECT_EQ(taken(decoder), "ext 72, ch 144");
}

}  // namespace
}  // namespace torgen
