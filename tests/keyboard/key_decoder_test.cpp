// KeyDecoder: terminal bytes in, PC keys and terminal replies out.
//
// Each decoded item is written as text: "ch 13" (character key), "glyph 21" (a
// character key typed as its glyph, never an editing key), "ext 75" (extended
// key, scan code), "break" (Ctrl+Break), "drop" (a key the key layer drops), then
// what the watcher sees: ctrl, alt, shift, the special key in brackets and "up" for a
// release. Replies are "kitty-flags N", "device-attributes N" (with " sixel" for
// attribute 4), "cursor-shape N", "graphics-ok ID", "cell-pixels WxH" and
// "area-pixels WxH".
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "keyboard/key_decoder.h"
#include "terminal/reply_parser.h"

namespace torgen {
namespace {

using namespace std::string_literals;
using std::chrono::milliseconds;

// The name of a special key as the tests write it.
std::string special_name(WatchedKey::Special s) {
  using S = WatchedKey::Special;
  switch (s) {
    case S::kNone: return "";
    case S::kPrtSc: return "PrtSc";
    case S::kNumLock: return "NumLock";
    case S::kBreak: return "Break";
    case S::kIns: return "Ins";
    case S::kCapsLock: return "CapsLock";
    case S::kScrollLock: return "ScrollLock";
    case S::kAlt: return "Alt";
    case S::kCtrl: return "Ctrl";
    case S::kShift: return "Shift";
  }
  return "?";
}

// One reply as text.
std::string describe(const TerminalReply& r) {
  using K = TerminalReply::Kind;
  switch (r.kind) {
    case K::kKittyFlags: return "kitty-flags " + std::to_string(r.value);
    case K::kDeviceAttributes: return "device-attributes " + std::to_string(r.value) + (r.sixel ? " sixel" : "");
    case K::kSecondaryAttributes:
      return "secondary-attributes " + std::to_string(r.value) + " " + std::to_string(r.version);
    case K::kGraphicsOk: return "graphics-ok " + std::to_string(r.value);
    case K::kCellPixels: return "cell-pixels " + std::to_string(r.width) + "x" + std::to_string(r.height);
    case K::kAreaPixels: return "area-pixels " + std::to_string(r.width) + "x" + std::to_string(r.height);
    case K::kCursorShape: return "cursor-shape " + std::to_string(r.value);
    case K::kColour: {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%06X", static_cast<unsigned>(r.rgb));
      const std::string which = r.value == kForegroundColour   ? "foreground"
                                : r.value == kBackgroundColour ? "background"
                                                               : std::to_string(r.value);
      return "colour " + which + " " + hex;
    }
    case K::kVersion: return "version " + r.text;
    case K::kCursorPosition: return "cursor-position " + std::to_string(r.row) + ";" + std::to_string(r.column);
  }
  return "?";
}

// One decoded key as text.
std::string describe(const HostKey& k) {
  const KeyEvent& e = k.event;
  std::string s;
  switch (e.kind) {
    case KeyEvent::Kind::kCharacter: s = (e.glyph ? "glyph " : "ch ") + std::to_string(e.code); break;
    case KeyEvent::Kind::kExtended: s = "ext " + std::to_string(e.code); break;
    case KeyEvent::Kind::kCtrlBreak: s = "break"; break;
    case KeyEvent::Kind::kDropped: s = "drop"; break;
  }
  const WatchedKey& w = k.watch;
  if (w.ctrl) s += " ctrl";
  if (w.alt) s += " alt";
  if (w.shift) s += " shift";
  if (w.special != WatchedKey::Special::kNone) s += " [" + special_name(w.special) + "]";
  if (!w.press) s += " up";
  return s;
}

// Everything the decoder has decoded, as text, items separated by ", ": the keys,
// then the replies (which the decoder keeps aside).
std::string taken(KeyDecoder& decoder) {
  std::string s;
  const auto add = [&s](const std::string& item) {
    if (!s.empty()) s += ", ";
    s += item;
  };
  for (const HostKey& k : decoder.take()) add(describe(k));
  for (const std::string& r : decoder.take_replies()) {
    if (const auto reply = parse_reply(r)) add(describe(*reply));
  }
  return s;
}

// Decodes `bytes` in one feed and lets the Esc timeout pass.
std::string decode(std::string_view bytes, bool kitty = false) {
  KeyDecoder decoder;
  decoder.set_kitty_protocol(kitty);
  decoder.feed(bytes);
  decoder.elapse(KeyDecoder::kEscTimeout);
  return taken(decoder);
}

struct Case {
  std::string bytes;
  std::string keys;
};

// Runs a table of cases in one mode.
void expect_table(const std::vector<Case>& cases, bool kitty) {
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.bytes, kitty), c.keys) << "bytes: " << testing::PrintToString(c.bytes);
  }
}

TEST(KeyDecoderTest, TextAndControlBytes) {
  expect_table({
                   {"a", "ch 97"},
                   {"Z", "ch 90"},
                   {" ", "ch 32"},
                   {"~", "ch 126"},
                   {"\r", "ch 13"},
                   {"\t", "ch 9"},
                   {"\x7F", "ch 8"},  // Backspace as most terminals send it
                   {"\x08", "ch 8"},
                   {"\x01", "ch 1 ctrl"},
                   {"\x03", "ch 3 ctrl"},
                   {"\n", "ch 10 ctrl"},
                   {"\x1A", "ch 26 ctrl"},
                   {"\x1C", "ch 28 ctrl"},
                   {"\x1F", "ch 31 ctrl"},
                   {"\0"s, "ext 3 ctrl"},  // Ctrl+Space, Ctrl+2, Ctrl+@: Ctrl+2
                   {"\x1B", "ch 27"},      // after the timeout
                   {"a\x1B[Ab\x1BOPc", "ch 97, ext 72, ch 98, ext 59, ch 99"},
               },
               false);
}

TEST(KeyDecoderTest, LegacyCursorAndFunctionKeys) {
  expect_table({
                   {"\x1B[A", "ext 72"},  {"\x1B[B", "ext 80"},  {"\x1B[C", "ext 77"},
                   {"\x1B[D", "ext 75"},  {"\x1BOA", "ext 72"},  {"\x1BOB", "ext 80"},
                   {"\x1BOC", "ext 77"},  {"\x1BOD", "ext 75"},  {"\x1B[H", "ext 71"},
                   {"\x1B[F", "ext 79"},  {"\x1BOH", "ext 71"},  {"\x1BOF", "ext 79"},
                   {"\x1B[1~", "ext 71"}, {"\x1B[4~", "ext 79"},  // tmux, Linux console
                   {"\x1B[7~", "ext 71"}, {"\x1B[8~", "ext 79"},  // rxvt
                   {"\x1B[2~", "ext 82 [Ins]"},
                   {"\x1B[3~", "ext 83"}, {"\x1B[5~", "ext 73"},  {"\x1B[6~", "ext 81"},
                   {"\x1BOP", "ext 59"},  {"\x1BOQ", "ext 60"},  {"\x1BOR", "ext 61"},
                   {"\x1BOS", "ext 62"},  {"\x1B[11~", "ext 59"}, {"\x1B[12~", "ext 60"},
                   {"\x1B[13~", "ext 61"}, {"\x1B[14~", "ext 62"}, {"\x1B[15~", "ext 63"},
                   {"\x1B[17~", "ext 64"}, {"\x1B[18~", "ext 65"}, {"\x1B[19~", "ext 66"},
                   {"\x1B[20~", "ext 67"}, {"\x1B[21~", "ext 68"}, {"\x1B[23~", "ext 133"},
                   {"\x1B[24~", "ext 134"},
                   // Linux console F1..F5
                   {"\x1B[[A", "ext 59"}, {"\x1B[[B", "ext 60"}, {"\x1B[[E", "ext 63"},
                   {"\x1B[Z", "ext 15 shift"},  // Shift+Tab
                   // application keypad
                   {"\x1BOM", "ch 13"}, {"\x1BOq", "ch 49"}, {"\x1BOj", "ch 42"},
               },
               false);
}

TEST(KeyDecoderTest, LegacyModifiersMapToThePcOrAreDropped) {
  expect_table({
                   {"\x1B[1;5D", "ext 115 ctrl"},   // Ctrl+Left
                   {"\x1B[1;5C", "ext 116 ctrl"},   // Ctrl+Right
                   {"\x1B[1;5H", "ext 119 ctrl"},   // Ctrl+Home
                   {"\x1B[1;5F", "ext 117 ctrl"},   // Ctrl+End
                   {"\x1B[5;5~", "ext 132 ctrl"},   // Ctrl+PgUp
                   {"\x1B[6;5~", "ext 118 ctrl"},   // Ctrl+PgDn
                   {"\x1B[1;2P", "ext 84 shift"},   // Shift+F1
                   {"\x1B[21;5~", "ext 103 ctrl"},  // Ctrl+F10
                   {"\x1B[15;3~", "ext 108 alt"},   // Alt+F5
                   {"\x1B[23;2~", "ext 135 shift"}, // Shift+F11
                   {"\x1B[24;5~", "ext 138 ctrl"},  // Ctrl+F12
                   {"\x1B[24;3~", "ext 140 alt"},   // Alt+F12
                   // Shift with a cursor key: the plain key; Alt before Ctrl before Shift.
                   {"\x1B[1;2D", "ext 75 shift"},
                   {"\x1B[1;6D", "ext 115 ctrl shift"},
                   {"\x1B[1;7P", "ext 104 ctrl alt"},
                   // keys the PC keyboard service does not deliver
                   {"\x1B[1;5A", "drop ctrl"},  // Ctrl+Up
                   {"\x1B[1;5B", "drop ctrl"},  // Ctrl+Down
                   {"\x1B[1;3D", "drop alt"},   // Alt+Left
                   {"\x1B[2;5~", "drop ctrl [Ins]"},
                   {"\x1B[3;5~", "drop ctrl"},  // Ctrl+Del
                   {"\x1B[1;9D", "drop"},       // Meta+Left
                   {"\x1B[E", "drop"},          // keypad 5
                   // older forms of the modifier
                   {"\x1BO2P", "ext 84 shift"},
                   {"\x1BO5D", "ext 115 ctrl"},
                   // rxvt
                   {"\x1B[2$", "ext 82 shift [Ins]"},
                   {"\x1B[5^", "ext 132 ctrl"},
                   {"\x1BOd", "ext 115 ctrl"},
                   {"\x1B[a", "ext 72 shift"},
                   {"\x1B\x1B[11~", "ext 104 alt"},
                   {"\x1B\x1B[A", "drop alt"},
                   // Linux console and rxvt: Shift+F3 comes as F13
                   {"\x1B[25~", "ext 86 shift"},
                   // xterm modifyOtherKeys
                   {"\x1B[27;5;9~", "drop ctrl"},
                   {"\x1B[27;2;13~", "ch 13 shift"},
               },
               false);
}

TEST(KeyDecoderTest, AltAsEscPrefix) {
  expect_table({
                   {"\x1B" "a", "ext 30 alt"},
                   {"\x1B" "A", "ext 30 alt shift"},
                   {"\x1Bq", "ext 16 alt"},
                   {"\x1Bm", "ext 50 alt"},
                   {"\x1Bz", "ext 44 alt"},
                   {"\x1B" "1", "ext 120 alt"},
                   {"\x1B" "9", "ext 128 alt"},
                   {"\x1B" "0", "ext 129 alt"},
                   {"\x1B-", "ext 130 alt"},
                   {"\x1B=", "ext 131 alt"},
                   {"\x1B;", "drop alt"},
                   {"\x1B\x1B", "drop alt"},  // Alt+Esc
                   {"\x1B\r", "drop alt"},    // Alt+Enter
                   {"\x1B\x7F", "drop alt"},  // Alt+Backspace
                   {"\x1B\t", "drop alt"},
                   {"\x1B\x01", "drop ctrl alt"},
                   {"\x1B\xC3\xA9", "drop alt"},  // Alt+é
                   // ESC [ and ESC O with nothing after them
                   {"\x1B[", "drop alt"},
                   {"\x1BO", "ext 24 alt shift"},
               },
               false);
}

TEST(KeyDecoderTest, KittyProtocolKeys) {
  expect_table({
                   {"\x1B[27u", "ch 27"},
                   {"\x1B[27;5u", "ch 27 ctrl"},
                   {"\x1B[27;3u", "drop alt"},
                   {"\x1B[99;5u", "ch 3 ctrl"},  // Ctrl+C: the character, no break
                   {"\x1B[97;5u", "ch 1 ctrl"},
                   {"\x1B[97;6u", "ch 1 ctrl shift"},
                   {"\x1B[122;5u", "ch 26 ctrl"},
                   {"\x1B[91;5u", "ch 27 ctrl"},
                   {"\x1B[92;5u", "ch 28 ctrl"},
                   {"\x1B[93;5u", "ch 29 ctrl"},
                   {"\x1B[54;5u", "ch 30 ctrl"},
                   {"\x1B[45;5u", "ch 31 ctrl"},
                   {"\x1B[50;5u", "ext 3 ctrl"},
                   {"\x1B[32;5u", "ch 32 ctrl"},  // the PC gives Ctrl+Space as a space
                   {"\x1B[49;5u", "drop ctrl"},
                   {"\x1B[97;3u", "ext 30 alt"},
                   {"\x1B[97;4u", "ext 30 alt shift"},
                   {"\x1B[97;7u", "ext 30 ctrl alt"},
                   {"\x1B[49;3u", "ext 120 alt"},
                   {"\x1B[61;3u", "ext 131 alt"},
                   {"\x1B[59;3u", "drop alt"},
                   {"\x1B[233;3u", "drop alt"},
                   {"\x1B[97;9u", "drop"},  // Super+A
                   {"\x1B[13;2u", "ch 13 shift"},
                   {"\x1B[13;5u", "ch 10 ctrl"},
                   {"\x1B[13;3u", "drop alt"},
                   {"\x1B[9;2u", "ext 15 shift"},
                   {"\x1B[9;5u", "drop ctrl"},
                   {"\x1B[127u", "ch 8"},
                   {"\x1B[127;5u", "ch 127 ctrl"},
                   {"\x1B[127;3u", "drop alt"},
                   {"\x1B[233u", "ch 130"},
                   {"\x1B[97;2u", "ch 65 shift"},
                   {"\x1B[49;2u", "ch 33 shift"},
                   {"\x1B[49:33;2u", "ch 33 shift"},  // shifted key reported
                   {"\x1B[97;2;65u", "ch 65 shift"},  // text reported
                   {"\x1B[A", "ext 72"},
                   {"\x1B[1;5A", "drop ctrl"},
                   {"\x1B[1;5D", "ext 115 ctrl"},
                   {"\x1B[3;5~", "drop ctrl"},
                   {"\x1B[57376u", "drop"},  // F13
                   // keypad
                   {"\x1B[57400u", "ch 49"},
                   {"\x1B[57411u", "ch 42"},
                   {"\x1B[57414u", "ch 13"},
                   {"\x1B[57417;5u", "ext 115 ctrl"},
                   {"\x1B[57425u", "ext 82 [Ins]"},
               },
               true);
}

TEST(KeyDecoderTest, KittyProtocolSpecialKeys) {
  expect_table({
                   {"\x1B[57362;5u", "break ctrl [Break]"},        // Ctrl+Pause: Ctrl+Break
                   {"\x1B[57362u", "drop ctrl [NumLock]"},         // Pause: Ctrl+Num Lock
                   {"\x1B[57362;7u", "drop ctrl alt [Break]"},
                   {"\x1B[57359;5u", "break ctrl [Break]"},        // Ctrl+Scroll Lock
                   {"\x1B[57359u", "drop [ScrollLock]"},
                   {"\x1B[57361;5u", "ext 114 ctrl [PrtSc]"},      // Ctrl+PrtSc
                   {"\x1B[57361u", "drop [PrtSc]"},
                   {"\x1B[57360u", "drop [NumLock]"},
                   {"\x1B[57360;5u", "drop ctrl [NumLock]"},
                   {"\x1B[57358u", "drop [CapsLock]"},
                   {"\x1B[57441;2u", "drop shift [Shift]"},
                   {"\x1B[57448;5u", "drop ctrl [Ctrl]"},
                   {"\x1B[57443;3u", "drop alt [Alt]"},
                   {"\x1B[57444;9u", "drop"},  // Super alone
                   // releases reach only the watcher; a repeat is a press
                   {"\x1B[97;1:3u", "drop up"},
                   {"\x1B[57362;1:3u", "drop ctrl [NumLock] up"},
                   {"\x1B[57442;1:3u", "drop [Ctrl] up"},
                   {"\x1B[2;1:3~", "drop [Ins] up"},
                   {"\x1B[1;1:3A", "drop up"},
                   {"\x1B[1;1:2A", "ext 72"},
               },
               true);
}

TEST(KeyDecoderTest, TerminalRepliesInBothModes) {
  for (const bool kitty : {false, true}) {
    expect_table({
                     {"\x1B[?1u", "kitty-flags 1"},
                     {"\x1B[?0u", "kitty-flags 0"},
                     {"\x1B[?62;22c", "device-attributes 62"},
                     {"\x1B[?1u\x1B[?64;1;2c", "kitty-flags 1, device-attributes 64"},
                     {"\x1B[>1;10;0c", "secondary-attributes 1 10"},
                     {"\x1B[?2026;2$y", ""},  // a mode report: no key
                     // DECRQSS for DECSCUSR: valid replies carry the shape
                     {"\x1BP1$r5 q\x1B\\", "cursor-shape 5"},
                     {"\x1BP1$r0 q\x1B\\", "cursor-shape 0"},
                     {"\x1BP1$r6 q\x1B\\", "cursor-shape 6"},
                     {"\x1BP1$r2 q\x1B\\\x1B[?1u\x1B[?62c", "cursor-shape 2, kitty-flags 1, device-attributes 62"},
                     {"a\x1BP1$r5 q\x1B\\b", "ch 97, ch 98, cursor-shape 5"},  // replies kept aside
                     // other DCS strings, and replies that tell no shape: nothing
                     {"\x1BP0$r\x1B\\", ""},           // not supported
                     {"\x1BP0$r5 q\x1B\\", ""},        // marked invalid
                     {"\x1BP1$r7 q\x1B\\", ""},        // no such shape
                     {"\x1BP1$r q\x1B\\", ""},
                     {"\x1BP1$r1;2 q\x1B\\", ""},
                     {"\x1BP1$r0m\x1B\\", ""},         // the reply for SGR
                     {"\x1BP>|xterm(390)\x1B\\", "version xterm(390)"},  // XTVERSION
                     {"\x1BP>|tmux 3.3a\x1B\\", "version tmux 3.3a"},
                     {"\x1BP>|\x1B\\", "version "},
                     {"\x1BP\x1B\\", ""},
                 },
                 kitty);
  }
}

// The replies to the graphics queries: kitty graphics (APC), sixel in the device
// attributes, the cell and text area sizes. None of them, nor a malformed one, is a
// key; a key typed after one still is.
TEST(KeyDecoderTest, GraphicsRepliesAreSwallowedWhole) {
  const std::string overlong = "\x1B_Gi=1;" + std::string(200, 'E') + "\x1B\\";
  for (const bool kitty : {false, true}) {
    expect_table({
                     {"\x1B_Gi=1;OK\x1B\\", "graphics-ok 1"},
                     {"\x1B_Gi=31,p=2;OK\x1B\\", "graphics-ok 31"},
                     {"\x1B_Gi=1;ENOTSUPPORTED:no\x1B\\", ""},
                     {"\x1B_Gi=1;EINVAL:bad format\x1B\\", ""},
                     {"\x1B_G;OK\x1B\\", ""},
                     {"\x1B_Gi=x;OK\x1B\\", ""},
                     {"\x1B_Xi=1;OK\x1B\\", ""},
                     {"\x1B_\x1B\\", ""},
                     {overlong + "a", "ch 97"},
                     {"\x1B_Gi=1;OK\x1B\\q", "ch 113, graphics-ok 1"},
                     {"\x1B[?62;4;22c", "device-attributes 62 sixel"},
                     {"\x1B[?63;1;2;4;6;9;15;22c", "device-attributes 63 sixel"},
                     {"\x1B[?65;1;9;12;18;22;28;4c", "device-attributes 65 sixel"},
                     {"\x1B[?4;6c", "device-attributes 4"},  // a VT132: class 4, no sixel
                     {"\x1B[?62;44c", "device-attributes 62"},
                     {"\x1B[?1;2c", "device-attributes 1"},
                     {"\x1B[6;20;10t", "cell-pixels 10x20"},
                     {"\x1B[4;500;800t", "area-pixels 800x500"},
                     {"\x1B[8;25;80t", ""},  // the size in cells: no key either
                     {"\x1B[6;20t", ""},
                     {"\x1B[t", ""},
                     {"\x1B[6;20;10tb", "ch 98, cell-pixels 10x20"},
                     {"\x1B_Gi=1;OK\x1B\\\x1B[6;16;8t\x1B[4;400;640t\x1B[?1u\x1BP1$r2 q\x1B\\\x1B[?62;4c",
                      "graphics-ok 1, cell-pixels 8x16, area-pixels 640x400, kitty-flags 1, cursor-shape 2, "
                      "device-attributes 62 sixel"},
                 },
                 kitty);
  }
  expect_table({
                   // ESC _ that starts no string is Alt+_; every byte up to the terminator
                   // is the string's, and a string cut off by the timeout gives nothing
                   {"\x1B_", "drop alt"},
                   {"\x1B_\r", ""},
                   {"\x1B_Gi=1;O\r", ""},
                   {"\x1B_Gi=1;O\rK\xC3\xA9;OK\x1B\\z", "ch 122"},
                   {"\x1B_Gi=1;OK", ""},
               },
               false);
}

TEST(KeyDecoderTest, DcsStringsCutShortOrOffGiveNoKeys) {
  const std::string overlong = "\x1BP1$r" + std::string(200, '5') + " q\x1B\\";
  expect_table({
                   // ESC P that starts no string is Alt+Shift+P
                   {"\x1BP", "ext 25 alt shift"},
                   {"\x1BP\r", ""},
                   {"\x1BP\x1B[A", "ext 25 alt shift, ext 72"},
                   {"\x1BP\x1B", "ext 25 alt shift, ch 27"},
                   // a string cut short by a sequence: dropped, the sequence decoded afresh
                   {"\x1BP1$r5\x1B[A", "ext 72"},
                   // control bytes and UTF-8 inside belong to the string
                   {"\x1BP1$r5\x03", ""},
                   {"\x1BP1$r5\xC3\xA9", ""},
                   {"\x1BP1$r\x03" "5 q\x1B\\x", "ch 120"},
                   // cut off by the timeout, the terminator's ESC too: dropped
                   {"\x1BP1$r5 q", ""},
                   {"\x1BP1$r5 q\x1B", ""},
                   // longer than a sequence is kept: skipped to its terminator
                   {overlong + "b", "ch 98"},
                   {"\x1BP" + std::string(200, 'x') + "\x1B[A", "ext 72"},
                   {"\x1BP" + std::string(200, 'x'), ""},
                   {"\x1BP" + std::string(200, 'x') + "\x1B", ""},
               },
               false);
}

TEST(KeyDecoderTest, OverlongDcsStringInPiecesHoldsLittle) {
  const std::string bytes = "\x1BP" + std::string(300, 'x') + "\x1B\\q";
  for (std::size_t piece = 1; piece <= 9; ++piece) {
    KeyDecoder decoder;
    std::string keys;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      decoder.feed(std::string_view(bytes).substr(at, piece));
      ASSERT_LE(decoder.held_bytes(), KeyDecoder::kMaxSequence);
      keys += taken(decoder);
    }
    EXPECT_EQ(keys, "ch 113") << "pieces of " << piece;
    EXPECT_FALSE(decoder.holding());
  }
}

TEST(KeyDecoderTest, Utf8ToCodePage437) {
  expect_table({
                   {"\xC3\xA9", "ch 130"},      // é
                   {"\xC2\xBD", "ch 171"},      // ½
                   {"\xC3\xB1", "ch 164"},      // ñ
                   {"\xE4\xB8\xAD", "drop"},    // a CJK character: not in code page 437
                   {"\xE2\x82\xAC", "drop"},    // €
                   {"\xF0\x9F\x98\x80", "drop"},
                   {"\xC2\xB2", "drop"},        // ², code 253, which the key layer drops
                   // invalid bytes give nothing and do not swallow what follows
                   {"\xFF" "a", "ch 97"},
                   {"\x80\x80" "b", "ch 98"},
                   {"\xC3" "a", "ch 97"},
                   {"\xE4\xB8" "a", "ch 97"},
                   {"\xC0\xAF" "x", "ch 120"},      // overlong
                   {"\xED\xA0\x80" "y", "ch 121"},  // surrogate
                   {"\xC3", ""},                    // cut off, then the timeout
                   {"\xC3\x1B[A", "ext 72"},
               },
               false);
}

// A printable character whose code page 437 code is a control code is that character,
// typed, in both modes and in the kitty protocol's text field; the control bytes of
// the same codes stay the keys they are.
TEST(KeyDecoderTest, GlyphsOfControlCodesAreCharactersNotKeys) {
  const std::vector<Case> glyphs = {
      {"\xC2\xA7", "glyph 21"},      // section sign, a key of its own on European keyboards
      {"\xE2\x99\xA5", "glyph 3"},    // heart
      {"\xE2\x99\xAA", "glyph 13"},   // eighth note
      {"\xE2\x86\x90", "glyph 27"},   // left arrow
      {"\xE2\x97\x98", "glyph 8"},    // inverse bullet
      {"\xE2\x86\x92", "glyph 26"},   // right arrow
      {"\xE2\x98\xBA", "glyph 1"},    // smiley
      {"\xE2\x96\xBC", "glyph 31"},   // down-pointing triangle
      {"\xE2\x8C\x82", "ch 127"},     // house: not a control code
      {"\x15", "ch 21 ctrl"},          // Ctrl+U itself
      {"\x1A", "ch 26 ctrl"},          // Ctrl+Z itself
  };
  expect_table(glyphs, false);
  expect_table(glyphs, true);
  expect_table({
                   {"\x1B[167u", "glyph 21"},            // the key's code point
                   {"\x1B[97;1;167u", "glyph 21"},       // associated text
                   {"\x1B[8594u", "glyph 26"},
                   {"\x1B[122;5u", "ch 26 ctrl"},        // kitty's Ctrl+Z
                   {"\x1B[117;5u", "ch 21 ctrl"},        // kitty's Ctrl+U
               },
               true);
}

TEST(KeyDecoderTest, MalformedSequencesAreConsumedWhole) {
  const std::string overlong = "\x1B[" + std::string(200, '1') + "A";
  expect_table({
                   {"\x1B[1;5\x1B[A", "drop, ext 72"},  // cut short by a new sequence
                   {"\x1B[5x", "drop"},                 // unknown final byte
                   {"\x1B[99~", "drop"},
                   {"\x1B[1;5", "drop"},                // cut off, then the timeout
                   {overlong + "b", "drop, ch 98"},
                   {"\x1B[200~", "drop"},
               },
               false);
}

TEST(KeyDecoderTest, LoneEscWaitsForTheTimeout) {
  KeyDecoder decoder;
  decoder.feed("\x1B");
  EXPECT_TRUE(decoder.holding());
  decoder.elapse(milliseconds(29));
  EXPECT_EQ(taken(decoder), "");
  EXPECT_TRUE(decoder.holding());
  decoder.elapse(milliseconds(1));  // 30 ms since the byte
  EXPECT_EQ(taken(decoder), "ch 27");
  EXPECT_FALSE(decoder.holding());

  decoder.feed("\x1B");
  decoder.elapse(milliseconds(30));
  EXPECT_EQ(taken(decoder), "ch 27");
}

TEST(KeyDecoderTest, EachNewByteRestartsTheTimeout) {
  KeyDecoder decoder;
  decoder.feed("\x1B");
  decoder.elapse(milliseconds(20));
  decoder.feed("[");
  decoder.elapse(milliseconds(20));
  EXPECT_EQ(taken(decoder), "");
  decoder.feed("A");
  EXPECT_EQ(taken(decoder), "ext 72");
  EXPECT_FALSE(decoder.holding());
}

TEST(KeyDecoderTest, EscWithAByteThatCannotContinueResolvesAtOnce) {
  KeyDecoder decoder;
  decoder.feed("\x1Bx");
  EXPECT_EQ(taken(decoder), "ext 45 alt");
  decoder.feed("\x1B\x1B" "b");
  EXPECT_EQ(taken(decoder), "drop alt, ch 98");
  EXPECT_FALSE(decoder.holding());
}

TEST(KeyDecoderTest, KittySequencesNeedNoTimeout) {
  KeyDecoder decoder;
  decoder.set_kitty_protocol(true);
  decoder.feed("\x1B[27u\x1B[27u");
  EXPECT_EQ(taken(decoder), "ch 27, ch 27");
  EXPECT_FALSE(decoder.holding());
}

// The replies of a start-up round trip (the device attributes reply last), each in
// two pieces with a pause far longer than the Esc timeout between them: while the
// replies are awaited nothing is resolved by the pause, so no piece becomes a key,
// wherever the cut falls, and a key typed after them is a key.
TEST(KeyDecoderTest, AwaitedRepliesSplitLateNeverBecomeKeys) {
  struct Reply {
    std::string bytes;
    std::string decoded;
  };
  const std::vector<Reply> replies = {
      {"\x1B_Gi=1;OK\x1B\\", "graphics-ok 1"},              // cut before ";OK"
      {"\x1B[6;20;10t", "cell-pixels 10x20"},                // cut before "20;10t"
      {"\x1B[4;500;800t", "area-pixels 800x500"},
      {"\x1B]4;7;rgb:baba/c2c2/dede\x1B\\", "colour 7 BAC2DE"},
      {"\x1B]4;7;rgb:ff/80/0\x07", "colour 7 FF8000"},
      {"\x1BP>|XTerm(379)\x1B\\", "version XTerm(379)"},
      {"\x1BP1$r2 q\x1B\\", "cursor-shape 2"},
      {"\x1B[?1u", "kitty-flags 1"},
      {"\x1B[>41;379;0c", "secondary-attributes 41 379"},
      {"\x1B[?62;22c", "device-attributes 62"},              // cut before ";22c"
      {"\x1B[?63;4c", "device-attributes 63 sixel"},         // cut before "3;4c"
      // malformed kitty replies: a UTF-8 character, a control byte inside
      {"\x1B_Gi=1;\xC3\xA9XYZ\x1B\\", ""},
      {"\x1B_Gi=1;E\rRR;OK\x1B\\", ""},
      {"\x1B_Gi=1\x82;OK\x1B\\", ""},
  };
  for (const Reply& r : replies) {
    for (std::size_t cut = 1; cut < r.bytes.size(); ++cut) {
      KeyDecoder decoder;
      decoder.await_replies();
      decoder.feed(std::string_view(r.bytes).substr(0, cut));
      decoder.elapse(milliseconds(500));
      EXPECT_FALSE(decoder.timing());
      std::string got = taken(decoder);
      decoder.feed(std::string_view(r.bytes).substr(cut));
      decoder.elapse(milliseconds(500));
      got += taken(decoder);
      decoder.stop_awaiting();
      decoder.feed("q");
      decoder.elapse(KeyDecoder::kEscTimeout);
      const std::string want = r.decoded.empty() ? "ch 113" : r.decoded + "ch 113";
      EXPECT_EQ(got + taken(decoder), want) << testing::PrintToString(r.bytes) << " cut at " << cut;
    }
  }
}

// The device attributes reply ends the wait: a lone ESC after it is Esc again, and a
// lone ESC before a reply (the user's Esc) stays a key.
TEST(KeyDecoderTest, DeviceAttributesEndTheWaitAndEscBeforeAReplyStaysEsc) {
  KeyDecoder decoder;
  decoder.await_replies();
  decoder.feed("\x1B[?62c");
  EXPECT_FALSE(decoder.awaiting_replies());
  decoder.feed("\x1B");
  decoder.elapse(KeyDecoder::kEscTimeout);
  EXPECT_EQ(taken(decoder), "ch 27, device-attributes 62");

  for (const std::string& reply : {"\x1B[?62c"s, "\x1B_Gi=1;OK\x1B\\"s, "\x1BP>|kitty(0.26.5)\x1B\\"s,
                                  "\x1B[6;20;10t"s, "\x1B]4;7;rgb:ffff/ffff/ffff\x07"s, "\x1B[>1;4000;29c"s}) {
    KeyDecoder d;
    d.await_replies();
    d.feed("\x1B");
    d.elapse(milliseconds(100));
    d.feed(reply);
    d.stop_awaiting();
    d.elapse(KeyDecoder::kEscTimeout);
    const std::string got = taken(d);
    EXPECT_EQ(got.substr(0, 7), "ch 27, ") << testing::PrintToString(reply);
    EXPECT_EQ(got.find("ch", 7), std::string::npos) << got;
  }
}

// While replies are awaited, a lone ESC is held; a byte after the timeout that no
// reply has after its ESC makes it the user's Esc, and the byte the next key. Alt+x
// (ESC x at once) stays Alt+x.
TEST(KeyDecoderTest, EscHeldForARepliesRestIsEscWhenAKeyFollowsLate) {
  KeyDecoder decoder;
  decoder.await_replies();
  decoder.feed("\x1B");
  decoder.elapse(milliseconds(200));
  EXPECT_EQ(taken(decoder), "");
  decoder.feed("x");
  EXPECT_EQ(taken(decoder), "ch 27, ch 120");
  decoder.feed("\x1Bx");
  EXPECT_EQ(taken(decoder), "ext 45 alt");
  decoder.feed("\x1B");
  decoder.elapse(milliseconds(200));
  decoder.feed("\x1B[A");
  EXPECT_EQ(taken(decoder), "ch 27, ext 72");
  EXPECT_TRUE(decoder.awaiting_replies());
  // given up: a held ESC resolves by the timeout
  decoder.feed("\x1B");
  decoder.stop_awaiting();
  decoder.elapse(KeyDecoder::kEscTimeout);
  EXPECT_EQ(taken(decoder), "ch 27");
}

// A string the terminal never ends (cut by a multiplexer or a dropped link) is given
// up when the wait for replies ends: what follows it is keys again, at once.
TEST(KeyDecoderTest, AStringNotEndedWhenTheWaitEndsIsDropped) {
  const std::string overlong = "\x1B_Gi=1;" + std::string(80, 'x');
  for (const std::string& cut : {"\x1B_Gi=1;O"s, "\x1BP>|XTe"s, "\x1B]4;7;rgb:ba"s, overlong}) {
    KeyDecoder decoder;
    decoder.await_replies();
    decoder.feed(cut);
    decoder.elapse(milliseconds(500));
    EXPECT_EQ(taken(decoder), "");
    decoder.stop_awaiting();
    EXPECT_FALSE(decoder.holding()) << testing::PrintToString(cut);
    decoder.feed("ab\r");
    EXPECT_EQ(taken(decoder), "ch 97, ch 98, ch 13") << testing::PrintToString(cut);
  }
}

// After the wait, a reply to one of torgen's queries that comes late and in two
// pieces, a pause longer than the Esc timeout between them, is still a reply, wherever
// the cut falls after its first three bytes; keys typed by hand stay keys.
TEST(KeyDecoderTest, LateRepliesInPiecesAfterTheWaitNeverBecomeKeys) {
  struct Reply {
    std::string bytes;
    std::string decoded;
  };
  const std::vector<Reply> replies = {
      {"\x1B_Gi=1;OK\x1B\\", "graphics-ok 1"},
      {"\x1B_Gi=27;ENOENT:no such image\x1B\\", ""},
      {"\x1B[6;16;8t", "cell-pixels 8x16"},
      {"\x1B[4;400;640t", "area-pixels 640x400"},
      {"\x1B]4;7;rgb:baba/c2c2/dede\x1B\\", "colour 7 BAC2DE"},
      {"\x1B]4;7;rgb:ff/80/0\x07", "colour 7 FF8000"},
      {"\x1B]11;rgb:1e/1e/2e\x07", "colour background 1E1E2E"},
      {"\x1BP>|XTerm(379)\x1B\\", "version XTerm(379)"},
      {"\x1BP1$r2 q\x1B\\", "cursor-shape 2"},
      {"\x1B[?1u", "kitty-flags 1"},
      {"\x1B[>41;379;0c", "secondary-attributes 41 379"},
      {"\x1B[?62;22c", "device-attributes 62"},
  };
  for (const Reply& r : replies) {
    for (std::size_t cut = 3; cut < r.bytes.size(); ++cut) {
      KeyDecoder decoder;
      decoder.feed("a");
      decoder.feed(std::string_view(r.bytes).substr(0, cut));
      decoder.elapse(milliseconds(200));
      std::string got = taken(decoder);
      decoder.feed(std::string_view(r.bytes).substr(cut));
      decoder.feed("q");
      decoder.elapse(KeyDecoder::kEscTimeout);
      got += ", " + taken(decoder);
      const std::string want = r.decoded.empty() ? "ch 97, ch 113" : "ch 97, ch 113, " + r.decoded;
      EXPECT_EQ(got, want) << testing::PrintToString(r.bytes) << " cut at " << cut;
    }
  }
  expect_table({
                   {"\x1B", "ch 27"},
                   {"\x1B_", "drop alt"},
                   {"\x1BP", "ext 25 alt shift"},
                   {"\x1B[6~", "ext 81"},
               },
               false);
}

// The start of a late reply is held for its rest only while the bytes after it keep
// to a reply's form, and for at most kLateRest: then the typed keys are keys.
TEST(KeyDecoderTest, TheStartOfALateReplyGivesWayToKeys) {
  KeyDecoder decoder;
  decoder.feed("\x1B[6;1");
  decoder.elapse(milliseconds(100));
  decoder.feed("x\r");  // not a reply's rest
  EXPECT_EQ(taken(decoder), "ch 120, ch 13");
  decoder.feed("\x1B_Gi=1;O");
  decoder.elapse(milliseconds(100));
  decoder.feed("K\r");  // a control byte in a reply: it was none
  EXPECT_EQ(taken(decoder), "ch 13");
  decoder.feed("\x1B[6");
  decoder.elapse(milliseconds(100));
  decoder.feed("~");  // a key in pieces
  EXPECT_EQ(taken(decoder), "ext 81");
  decoder.feed("\x1BP>|XT");
  decoder.elapse(KeyDecoder::kEscTimeout);
  EXPECT_EQ(decoder.time_left(), KeyDecoder::kLateRest - KeyDecoder::kEscTimeout);
  decoder.elapse(KeyDecoder::kLateRest);
  EXPECT_FALSE(decoder.holding());
  decoder.feed("ok");
  EXPECT_EQ(taken(decoder), "ch 111, ch 107");
}

// A terminal that answers the secondary attributes request (CSI > c) in the form of
// the primary reply: that answer ends nothing; the cursor report after it is a
// report, not Shift+F3; the primary reply that follows ends the wait.
TEST(KeyDecoderTest, TheWaitEndsAtTheAnswerToThePrimaryRequestCountedInOrder) {
  KeyDecoder decoder;
  decoder.await_replies();
  decoder.expect_secondary_attributes(true);
  decoder.expect_cursor_report(true);
  decoder.feed("\x1B[?62;22c");
  EXPECT_TRUE(decoder.awaiting_replies());
  decoder.feed("\x1B[1;2R");
  decoder.feed("\x1B[?62;22c");
  EXPECT_FALSE(decoder.awaiting_replies());
  decoder.feed("\x1B[1;2R");  // now Shift+F3
  EXPECT_EQ(taken(decoder), "ext 86 shift, cursor-position 1;2, device-attributes 62");

  // A terminal that answers CSI > c as asked, or not at all: the cursor report comes
  // in between, and the next primary reply ends the wait.
  for (const std::string& secondary : {"\x1B[>1;4000;29c"s, ""s}) {
    KeyDecoder d;
    d.await_replies();
    d.expect_secondary_attributes(true);
    d.expect_cursor_report(true);
    d.feed(secondary + "\x1B[3;2R\x1B[?64;4c");
    EXPECT_FALSE(d.awaiting_replies());
    const std::string got = taken(d);
    EXPECT_EQ(got.substr(got.find("cursor")), "cursor-position 3;2, device-attributes 64 sixel");
  }
}

// Colour replies, of the palette and of the foreground and background: the long and
// short forms, BEL or ST; anything else gives nothing.
TEST(KeyDecoderTest, ColourReplies) {
  expect_table({
                   {"\x1B]4;7;rgb:ffff/ffff/ffff\x1B\\", "colour 7 FFFFFF"},
                   {"\x1B]4;7;rgb:bac2/c2de/dede\x07", "colour 7 BAC2DE"},
                   {"\x1B]4;7;rgb:c0/c0/c0\x07", "colour 7 C0C0C0"},
                   {"\x1B]4;7;rgb:fff/000/888\x07", "colour 7 FF0088"},
                   {"\x1B]4;7;rgb:f/0/8\x07", "colour 7 FF0088"},
                   {"\x1B]4;0;rgb:4545/4747/5a5a\x07", "colour 0 45475A"},
                   {"\x1B]4;7;rgb:fffff/0/0\x07", ""},
                   {"\x1B]4;7;rgb:ff/ff\x07", ""},
                   {"\x1B]4;7;rgb:gg/00/00\x07", ""},
                   {"\x1B]4;7;?\x07", ""},
                   {"\x1B]10;rgb:cdcd/d6d6/f4f4\x1B\\", "colour foreground CDD6F4"},
                   {"\x1B]11;rgb:1e/1e/2e\x07", "colour background 1E1E2E"},
                   {"\x1B]10;?\x07", ""},
                   {"\x1B]10\x07", ""},
                   {"\x1B]12;rgb:ff/ff/ff\x07", ""},
                   {"\x1B]110;rgb:ff/ff/ff\x07", ""},
                   {"\x1B]10;rgb:ff/ff\x07", ""},
                   {"\x1B]4;7;rgb:ff/ff/ff\x07" "a", "ch 97, colour 7 FFFFFF"},
                   {"\x1B]", "drop alt"},
               },
               false);
}

TEST(KeyDecoderTest, SequencesSplitAcrossFeeds) {
  const std::vector<Case> cases = {
      {"\x1B[1;5D", "ext 115 ctrl"},
      {"\x1B[57362;5u", "break ctrl [Break]"},
      {"\x1BOP", "ext 59"},
      {"\x1B[[A", "ext 59"},
      {"\x1B\x1B[11~", "ext 104 alt"},
      {"\xE4\xB8\xAD\xC3\xA9", "drop, ch 130"},
      {"\x1B[?62;22c", "device-attributes 62"},
      {"\x1BP1$r5 q\x1B\\", "cursor-shape 5"},
      {"\x1BP0$r\x1B\\x", "ch 120"},
  };
  for (const Case& c : cases) {
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      KeyDecoder decoder;
      decoder.feed(std::string_view(c.bytes).substr(0, cut));
      std::string keys = taken(decoder);
      decoder.feed(std::string_view(c.bytes).substr(cut));
      const std::string rest = taken(decoder);
      if (!keys.empty() && !rest.empty()) keys += ", ";
      keys += rest;
      EXPECT_EQ(keys, c.keys) << testing::PrintToString(c.bytes) << " cut at " << cut;
      EXPECT_FALSE(decoder.holding());
    }
  }
}

// Random bytes, rich in the bytes of escape sequences, in random pieces: the decoder
// never holds more than one sequence's worth, gives only valid keys, and after the
// timeout holds nothing and decodes the next key normally.
TEST(KeyDecoderTest, RandomBytesNeverStickOrGrow) {
  std::mt19937 rng(20240531);
  const std::string alphabet = "\x1B\x1B\x1B[[[OOOPP\\\\ q0123456789;;;::u~ABCDPZ?c$^a\r\x7F\x80\xBF\xC3\xE4\xF0\xFF"s;
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> any_byte(0, 255);
  std::uniform_int_distribution<std::size_t> piece(1, 16);
  std::uniform_int_distribution<int> wait(0, 40);
  for (const bool kitty : {false, true}) {
    KeyDecoder decoder;
    decoder.set_kitty_protocol(kitty);
    for (int round = 0; round < 20000; ++round) {
      std::string bytes;
      const std::size_t n = piece(rng);
      for (std::size_t i = 0; i < n; ++i) {
        bytes += round % 7 == 0 ? static_cast<char>(any_byte(rng)) : alphabet[pick(rng)];
      }
      decoder.feed(bytes);
      ASSERT_LE(decoder.held_bytes(), KeyDecoder::kMaxSequence);
      if (round % 5 == 0) decoder.elapse(milliseconds(wait(rng)));
      decoder.take_replies();
      for (const HostKey& k : decoder.take()) {
        const KeyEvent& e = k.event;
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
    decoder.feed("\x1B[A" "q");
    EXPECT_EQ(taken(decoder), "ext 72, ch 113");
  }
}

}  // namespace
}  // namespace torgen
