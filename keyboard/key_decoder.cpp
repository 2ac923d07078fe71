// KeyDecoder: the bytes of a terminal's keyboard turned into PC keys.
//
// Input, as terminals send it:
//   - text: printable ASCII and UTF-8, mapped to code page 437;
//   - control bytes: Ctrl+letters, Enter, Tab, Backspace (DEL or BS), Ctrl+Space (NUL);
//   - ESC x: Alt+x; a lone ESC, once kEscTimeout has passed without a further byte;
//   - CSI (ESC [) and SS3 (ESC O) sequences of xterm, the Linux console, rxvt and tmux,
//     with xterm's modifier parameter (1 + shift 1, alt 2, ctrl 4, meta 8);
//   - the kitty keyboard protocol: CSI code[:shifted] ; mods[:event] [; text] u, with
//     its functional key numbers, and xterm's modifyOtherKeys form CSI 27;mods;code ~;
//   - replies, kept aside from the keys (TerminalReply): CSI ? flags u (kitty flags),
//     CSI ? ... c (primary device attributes, with attribute 4: sixel), CSI > ... c
//     (secondary device attributes), DCS 1 $ r Ps SP q ST (DECRQSS: the cursor shape
//     set by DECSCUSR), DCS > | text ST (XTVERSION), APC G i=id ; OK ST (kitty
//     graphics), OSC 4 ; n ; rgb:R/G/B BEL or ST (a palette colour; OSC 10 and 11
//     the same for the foreground and the background), CSI 6 ; h ; w t
//     (cell size) and CSI 4 ; h ; w t (text area size); every other DCS, APC or OSC
//     string and every other CSI ? ..., CSI > ... or CSI ... t is taken whole and gives
//     nothing.
// Both encodings are understood at all times; a terminal that ignores the request for
// the kitty protocol keeps working. CSI row ; column R is the reply to a cursor
// position request only while one is expected (else it is F3 with modifiers).
//
// Text is UTF-8, or with set_latin1 one byte a character: each byte 0x80..0xFF is the
// Unicode character of its number and goes the same way as that character in UTF-8
// (É 0xC9 is U+00C9, code 0x90; the C1 range 0x80..0x9F, which xterm's eight-bit
// input sends for Alt+Ctrl+letter, gives dropped keys as U+0080..U+009F do; ESC and
// such a byte is Alt with a non-ASCII key, dropped).
//
// Every host key becomes the KeyEvent the PC's enhanced keyboard service would give
// for that key combination, or a dropped event where the PC gives none. Modifiers
// take the PC's precedence: Alt before Ctrl before Shift (Ctrl+Shift+Left is
// Ctrl+Left). Super, Hyper and Meta do not exist on the PC: a key with one of them
// held is dropped. The WatchedKey beside each event carries the modifiers and the
// special keys the KeyWatcher looks for.
//
// Unknown and malformed sequences are consumed whole and give one dropped event; a
// sequence longer than kMaxSequence is skipped to its final byte. A DCS, APC or OSC
// string is a terminal's, never a key: every byte up to its terminator belongs to it,
// control bytes and non-ASCII bytes too; longer than kMaxSequence it is skipped to its
// terminator; cut off by the timeout it is dropped, and ESC P, ESC _ or ESC ] with
// nothing after it is Alt+Shift+P, Alt+_ or Alt+]. While replies are awaited
// (await_replies) nothing is cut off by the timeout: a reply split by a slow link is
// put together whole, however late its rest comes; a lone ESC is held too, and is
// Esc when a byte follows it after the timeout that no reply has after its ESC
// (anything but [, ], P and _). Esc at once followed by a reply is Esc and the reply. Only 7-bit controls are read: a C1 byte is invalid UTF-8.
// Invalid UTF-8 bytes give nothing at all.
#include "keyboard/key_decoder.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "screen/cp437.h"

namespace torgen {

namespace {

using Special = WatchedKey::Special;

constexpr std::uint8_t kEscByte = 0x1B;

// The modifiers held with a key.
struct Mods {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
  bool other = false;  // Super, Hyper or Meta: keys the PC does not have
};

// The modifiers of an xterm or kitty modifier parameter (1 + a bit field; 0 and
// absent mean none). The lock bits (caps 64, num 128) are ignored.
Mods mods_from_param(long value) {
  const long bits = value > 1 ? value - 1 : 0;
  Mods m;
  m.shift = (bits & 1) != 0;
  m.alt = (bits & 2) != 0;
  m.ctrl = (bits & 4) != 0;
  m.other = (bits & (8 | 16 | 32)) != 0;
  return m;
}

// The keys without a character that a terminal reports.
enum class Key : std::uint8_t {
  kUp, kDown, kLeft, kRight, kHome, kEnd, kPgUp, kPgDn, kIns, kDel,
  kBegin,  // keypad 5 without Num Lock
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kEnter, kTab, kBackspace, kEsc,
  kCapsLock, kScrollLock, kNumLock, kPrtSc, kPause,
  kShift, kCtrl, kAlt,  // modifier keys alone
  kOther,               // a key the PC lacks: F13 and up, Menu, media keys, Super...
};

// Scan codes of the cursor and editing keys, plain and with Ctrl (0: the PC keyboard
// service gives no key; Ctrl+Up, Ctrl+Down, Ctrl+Ins and Ctrl+Del are enhanced-only
// codes that the key layer drops).
struct CursorScan {
  Key key;
  std::uint8_t plain;
  std::uint8_t ctrl;
};
constexpr std::array<CursorScan, 11> kCursorScans{{
    {Key::kUp, scan::kUp, 0},
    {Key::kDown, scan::kDown, 0},
    {Key::kLeft, scan::kLeft, scan::kCtrlLeft},
    {Key::kRight, scan::kRight, scan::kCtrlRight},
    {Key::kHome, scan::kHome, scan::kCtrlHome},
    {Key::kEnd, scan::kEnd, scan::kCtrlEnd},
    {Key::kPgUp, scan::kPgUp, scan::kCtrlPgUp},
    {Key::kPgDn, scan::kPgDn, scan::kCtrlPgDn},
    {Key::kIns, scan::kIns, 0},
    {Key::kDel, scan::kDel, 0},
    {Key::kBegin, 0, 0},
}};

// Alt+letter: the scan code of each letter's key, a to z.
constexpr std::array<std::uint8_t, 26> kLetterScans{
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,   // a..m
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};  // n..z

// What the watcher sees of a key with these modifiers.
WatchedKey watch_of(const Mods& m, Special special = Special::kNone) {
  WatchedKey w;
  w.special = special;
  w.ctrl = m.ctrl;
  w.alt = m.alt;
  w.shift = m.shift;
  return w;
}

}  // namespace

// The KeyEvent of a character, as typed: printable ASCII as itself, others through
// code page 437; a character code page 437 lacks, and code 253, are dropped. A glyph
// of a control code (U+00A7 is 21, U+2192 is 26) is the character, never the control key.
KeyEvent character_event(char32_t ch) {
  if (ch < 0x80) {
    if (ch >= 0x20 && ch < 0x7F) return KeyEvent::character(static_cast<std::uint8_t>(ch));
    return KeyEvent::dropped();
  }
  const std::optional<std::uint8_t> code = unicode_to_cp437(ch);
  if (!code || *code == 0 || *code == 253) return KeyEvent::dropped();
  return *code < 0x20 ? KeyEvent::glyph_of(*code) : KeyEvent::character(*code);
}

namespace {

// The shifted character of an ASCII key on the US layout (for kitty reports of a
// shifted key that come without the shifted key itself).
char32_t shifted_us(char32_t ch) {
  if (ch >= 'a' && ch <= 'z') return ch - 'a' + 'A';
  constexpr std::string_view kPlain = "1234567890-=[]\\;',./`";
  constexpr std::string_view kShifted = "!@#$%^&*()_+{}|:\"<>?~";
  if (ch < 0x80) {
    const std::size_t at = kPlain.find(static_cast<char>(ch));
    if (at != std::string_view::npos) return static_cast<unsigned char>(kShifted[at]);
  }
  return ch;
}

// A key that produces a character (`ch`, unshifted; `shifted` when the terminal told
// it) with modifiers, as the PC gives it.
HostKey text_key(char32_t ch, char32_t shifted, const Mods& m) {
  const WatchedKey w = watch_of(m);
  if (m.other) return {KeyEvent::dropped(), w};
  if (ch >= 'A' && ch <= 'Z' && (m.alt || m.ctrl)) ch = ch - 'A' + 'a';
  if (m.alt) {
    // Alt with a letter, a digit, minus or equals of the main keyboard.
    if (ch >= 'a' && ch <= 'z') return {KeyEvent::extended(kLetterScans[ch - 'a']), w};
    if (ch >= '1' && ch <= '9') {
      return {KeyEvent::extended(static_cast<std::uint8_t>(scan::kAlt1 + (ch - '1'))), w};
    }
    if (ch == '0') return {KeyEvent::extended(129), w};
    if (ch == '-') return {KeyEvent::extended(130), w};
    if (ch == '=') return {KeyEvent::extended(scan::kAltEquals), w};
    return {KeyEvent::dropped(), w};
  }
  if (m.ctrl) {
    if (ch >= 'a' && ch <= 'z') return {KeyEvent::character(static_cast<std::uint8_t>(ch - 'a' + 1)), w};
    switch (ch) {
      case '[': return {KeyEvent::character(27), w};
      case '\\': return {KeyEvent::character(28), w};
      case ']': return {KeyEvent::character(29), w};
      case '6': case '^': return {KeyEvent::character(30), w};
      case '-': case '_': return {KeyEvent::character(31), w};
      case '2': case '@': return {KeyEvent::extended(scan::kCtrl2), w};
      case ' ': return {KeyEvent::character(32), w};  // the PC gives a space
      default: return {KeyEvent::dropped(), w};
    }
  }
  if (m.shift) ch = shifted != 0 ? shifted : shifted_us(ch);
  return {character_event(ch), w};
}

// A key without a character, with modifiers, as the PC gives it.
HostKey pc_key(Key key, const Mods& m) {
  WatchedKey w = watch_of(m);
  const auto drop = [&w] { return HostKey{KeyEvent::dropped(), w}; };
  for (const CursorScan& c : kCursorScans) {
    if (c.key != key) continue;
    if (key == Key::kIns) w.special = Special::kIns;
    // Shift with a cursor key: the PC's separate cursor keys give the plain key.
    const std::uint8_t code = m.other || m.alt ? 0 : m.ctrl ? c.ctrl : c.plain;
    return code == 0 ? drop() : HostKey{KeyEvent::extended(code), w};
  }
  if (key >= Key::kF1 && key <= Key::kF12) {
    if (m.other) return drop();
    const int n = static_cast<int>(key) - static_cast<int>(Key::kF1);  // 0..11
    int base = 0;
    if (n < 10) {
      base = (m.alt ? scan::kAltF1 : m.ctrl ? scan::kCtrlF1 : m.shift ? scan::kShiftF1 : scan::kF1) + n;
    } else {
      base = (m.alt ? scan::kAltF11 : m.ctrl ? scan::kCtrlF11 : m.shift ? scan::kShiftF11 : scan::kF11) + (n - 10);
    }
    return {KeyEvent::extended(static_cast<std::uint8_t>(base)), w};
  }
  switch (key) {
    case Key::kEnter:  // Ctrl+Enter is the line feed, 10
      if (m.other || m.alt) return drop();
      return {KeyEvent::character(m.ctrl ? 10 : 13), w};
    case Key::kTab:
      if (m.other || m.alt || m.ctrl) return drop();
      return {m.shift ? KeyEvent::extended(scan::kShiftTab) : KeyEvent::character(9), w};
    case Key::kBackspace:
      if (m.other || m.alt) return drop();
      return {KeyEvent::character(m.ctrl ? 127 : 8), w};
    case Key::kEsc:
      if (m.other || m.alt) return drop();
      return {KeyEvent::character(27), w};
    case Key::kCapsLock:
      w.special = Special::kCapsLock;
      return drop();
    case Key::kNumLock:
      w.special = Special::kNumLock;
      return drop();
    case Key::kScrollLock:  // the Break key: Ctrl+Scroll Lock is Ctrl+Break
      w.special = m.ctrl ? Special::kBreak : Special::kScrollLock;
      return {m.ctrl && !m.alt ? KeyEvent::ctrl_break() : KeyEvent::dropped(), w};
    case Key::kPause:
      if (m.ctrl) {  // Ctrl+Pause is Ctrl+Break
        w.special = Special::kBreak;
        return {m.alt ? KeyEvent::dropped() : KeyEvent::ctrl_break(), w};
      }
      // The PC's Pause key reaches the keyboard service as Ctrl+Num Lock.
      w.special = Special::kNumLock;
      w.ctrl = true;
      return drop();
    case Key::kPrtSc:  // only Ctrl+PrtSc is a key; PrtSc alone prints the screen
      w.special = Special::kPrtSc;
      return {m.ctrl && !m.alt && !m.other ? KeyEvent::extended(scan::kCtrlPrtSc) : KeyEvent::dropped(), w};
    case Key::kShift:
      w.special = Special::kShift;
      return drop();
    case Key::kCtrl:
      w.special = Special::kCtrl;
      return drop();
    case Key::kAlt:
      w.special = Special::kAlt;
      return drop();
    default:
      return drop();
  }
}

// What a sequence stands for: a key without a character, a character key, or a
// keypad character (which Alt and Ctrl do not combine with).
struct Target {
  enum class Kind : std::uint8_t { kNone, kKey, kChar, kKeypadChar };
  Kind kind = Kind::kNone;
  Key key = Key::kOther;
  char32_t ch = 0;
  Mods extra;  // modifiers the sequence itself implies (rxvt, CSI Z)

  static constexpr Target of(Key k, Mods m = {}) { return {Kind::kKey, k, 0, m}; }
  static constexpr Target text(char32_t c) { return {Kind::kChar, Key::kOther, c, {}}; }
  static constexpr Target keypad(char32_t c) { return {Kind::kKeypadChar, Key::kOther, c, {}}; }
};

constexpr Mods kShiftMod{true, false, false, false};
constexpr Mods kCtrlMod{false, false, true, false};

// CSI number ~ (with an optional modifier parameter).
struct TildeKey {
  long number;
  Key key;
  Mods extra;
};
constexpr std::array<TildeKey, 31> kTildeKeys{{
    {1, Key::kHome, {}},   // tmux, Linux console (VT220 Find)
    {2, Key::kIns, {}},
    {3, Key::kDel, {}},
    {4, Key::kEnd, {}},    // tmux, Linux console (VT220 Select)
    {5, Key::kPgUp, {}},
    {6, Key::kPgDn, {}},
    {7, Key::kHome, {}},   // rxvt
    {8, Key::kEnd, {}},    // rxvt
    {11, Key::kF1, {}},    // rxvt, xterm's VT220 keys; kitty accepts it too
    {12, Key::kF2, {}},
    {13, Key::kF3, {}},    // kitty's F3 (CSI R is taken by cursor position reports)
    {14, Key::kF4, {}},
    {15, Key::kF5, {}},
    {17, Key::kF6, {}},
    {18, Key::kF7, {}},
    {19, Key::kF8, {}},
    {20, Key::kF9, {}},
    {21, Key::kF10, {}},
    {23, Key::kF11, {}},   // also Shift+F1 on the Linux console and rxvt
    {24, Key::kF12, {}},   // also Shift+F2 on the Linux console and rxvt
    // Linux console and rxvt: Shift+F3..F10 come as F13..F20.
    {25, Key::kF3, kShiftMod},
    {26, Key::kF4, kShiftMod},
    {28, Key::kF5, kShiftMod},
    {29, Key::kF6, kShiftMod},
    {31, Key::kF7, kShiftMod},
    {32, Key::kF8, kShiftMod},
    {33, Key::kF9, kShiftMod},
    {34, Key::kF10, kShiftMod},
    {57427, Key::kBegin, {}},  // kitty KP_BEGIN
    {200, Key::kOther, {}},    // bracketed paste start and end: no key
    {201, Key::kOther, {}},
}};

// The final byte of CSI [1;mods] X and SS3 [mods] X.
struct LetterKey {
  char final;
  Target target;
};
constexpr std::array<LetterKey, 17> kCsiLetters{{
    {'A', Target::of(Key::kUp)},
    {'B', Target::of(Key::kDown)},
    {'C', Target::of(Key::kRight)},
    {'D', Target::of(Key::kLeft)},
    {'E', Target::of(Key::kBegin)},  // xterm keypad 5
    {'F', Target::of(Key::kEnd)},
    {'G', Target::of(Key::kBegin)},  // Linux console keypad 5
    {'H', Target::of(Key::kHome)},
    {'P', Target::of(Key::kF1)},
    {'Q', Target::of(Key::kF2)},
    {'R', Target::of(Key::kF3)},
    {'S', Target::of(Key::kF4)},
    {'Z', Target::of(Key::kTab, kShiftMod)},  // back tab: Shift+Tab
    {'a', Target::of(Key::kUp, kShiftMod)},   // rxvt: Shift+arrows
    {'b', Target::of(Key::kDown, kShiftMod)},
    {'c', Target::of(Key::kRight, kShiftMod)},
    {'d', Target::of(Key::kLeft, kShiftMod)},
}};
constexpr std::array<LetterKey, 33> kSs3Letters{{
    {'A', Target::of(Key::kUp)},
    {'B', Target::of(Key::kDown)},
    {'C', Target::of(Key::kRight)},
    {'D', Target::of(Key::kLeft)},
    {'E', Target::of(Key::kBegin)},
    {'F', Target::of(Key::kEnd)},
    {'H', Target::of(Key::kHome)},
    {'P', Target::of(Key::kF1)},
    {'Q', Target::of(Key::kF2)},
    {'R', Target::of(Key::kF3)},
    {'S', Target::of(Key::kF4)},
    {'a', Target::of(Key::kUp, kCtrlMod)},  // rxvt: Ctrl+arrows
    {'b', Target::of(Key::kDown, kCtrlMod)},
    {'c', Target::of(Key::kRight, kCtrlMod)},
    {'d', Target::of(Key::kLeft, kCtrlMod)},
    // xterm ctlseqs: the numeric keypad in application keypad mode.
    {'M', Target::of(Key::kEnter)},
    {'X', Target::keypad('=')},
    {'j', Target::keypad('*')},
    {'k', Target::keypad('+')},
    {'l', Target::keypad(',')},
    {'m', Target::keypad('-')},
    {'n', Target::keypad('.')},
    {'o', Target::keypad('/')},
    {'p', Target::keypad('0')},
    {'q', Target::keypad('1')},
    {'r', Target::keypad('2')},
    {'s', Target::keypad('3')},
    {'t', Target::keypad('4')},
    {'u', Target::keypad('5')},
    {'v', Target::keypad('6')},
    {'w', Target::keypad('7')},
    {'x', Target::keypad('8')},
    {'y', Target::keypad('9')},
}};

// The key of a final byte in one of the letter tables.
template <std::size_t N>
std::optional<Target> find_letter(const std::array<LetterKey, N>& table, char final) {
  for (const LetterKey& l : table) {
    if (l.final == final) return l.target;
  }
  return std::nullopt;
}

// The kitty keyboard protocol's key numbers that are not plain characters.
Target kitty_target(long code) {
  switch (code) {
    case 27: return Target::of(Key::kEsc);
    case 13: return Target::of(Key::kEnter);
    case 9: return Target::of(Key::kTab);
    case 127: return Target::of(Key::kBackspace);
    case 57358: return Target::of(Key::kCapsLock);
    case 57359: return Target::of(Key::kScrollLock);
    case 57360: return Target::of(Key::kNumLock);
    case 57361: return Target::of(Key::kPrtSc);
    case 57362: return Target::of(Key::kPause);
    case 57414: return Target::of(Key::kEnter);  // KP_ENTER
    case 57415: return Target::keypad('=');
    case 57416: return Target::keypad(',');
    case 57417: return Target::of(Key::kLeft);
    case 57418: return Target::of(Key::kRight);
    case 57419: return Target::of(Key::kUp);
    case 57420: return Target::of(Key::kDown);
    case 57421: return Target::of(Key::kPgUp);
    case 57422: return Target::of(Key::kPgDn);
    case 57423: return Target::of(Key::kHome);
    case 57424: return Target::of(Key::kEnd);
    case 57425: return Target::of(Key::kIns);
    case 57426: return Target::of(Key::kDel);
    case 57427: return Target::of(Key::kBegin);
    case 57441: case 57447: return Target::of(Key::kShift);  // left, right
    case 57442: case 57448: return Target::of(Key::kCtrl);
    case 57443: case 57449: return Target::of(Key::kAlt);
    case 57453: return Target::of(Key::kAlt);  // ISO_LEVEL3_SHIFT (AltGr)
    default: break;
  }
  if (code >= 57399 && code <= 57408) return Target::keypad(static_cast<char32_t>('0' + (code - 57399)));
  constexpr std::string_view kKeypadOps = "./*-+";  // KP_DECIMAL .. KP_ADD
  if (code >= 57409 && code <= 57413) return Target::keypad(static_cast<unsigned char>(kKeypadOps[static_cast<std::size_t>(code - 57409)]));
  // Other private-use numbers (F13 and up, Menu, media, Super, Hyper, Meta) and
  // control characters are keys the PC lacks.
  if (code < 0x20 || (code >= 0xE000 && code <= 0xF8FF) || code > 0x10FFFF) return Target::of(Key::kOther);
  return Target::text(static_cast<char32_t>(code));
}

// The parameters of a CSI or SS3 sequence: up to four fields separated by ';', each
// of up to three sub-fields separated by ':'; -1 where a value is absent.
struct Params {
  static constexpr std::size_t kFields = 4;
  static constexpr std::size_t kSubs = 3;
  std::array<std::array<long, kSubs>, kFields> v{};
  std::size_t fields = 0;

  long at(std::size_t field, std::size_t sub, long absent) const {
    if (field >= fields || v[field][sub] < 0) return absent;
    return v[field][sub];
  }
};

// Splits `text` (digits, ';' and ':') into Params; false for anything else.
bool parse_params(std::string_view text, Params& p) {
  for (auto& f : p.v) f.fill(-1);
  p.fields = text.empty() ? 0 : 1;
  std::size_t field = 0;
  std::size_t sub = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      if (field < Params::kFields && sub < Params::kSubs) {
        long& n = p.v[field][sub];
        if (n < 0) n = 0;
        if (n < 10'000'000) n = n * 10 + (c - '0');  // saturates: no overflow
      }
    } else if (c == ';') {
      ++field;
      sub = 0;
      if (field < Params::kFields) p.fields = field + 1;
    } else if (c == ':') {
      ++sub;
    } else {
      return false;
    }
  }
  return true;
}

// What one item of input is: a key, a terminal's reply, or nothing at all.
struct Item {
  enum class Kind : std::uint8_t { kNothing, kKey, kReply };
  Kind kind = Kind::kNothing;
  HostKey key;
  TerminalReply reply;
};

Item key_input(const HostKey& key) {
  Item d;
  d.kind = Item::Kind::kKey;
  d.key = key;
  return d;
}

Item reply_input(TerminalReply::Kind kind, int value = 0) {
  Item d;
  d.kind = Item::Kind::kReply;
  d.reply.kind = kind;
  d.reply.value = value;
  return d;
}

Item nothing() { return {}; }

// An unknown or broken sequence: a key press the program never sees.
Item dropped_input(bool alt = false) {
  WatchedKey w;
  w.alt = alt;
  return key_input({KeyEvent::dropped(), w});
}

// The key of a target with modifiers and the kitty event type (1 press, 2 repeat,
// 3 release). A release reaches only the watcher.
Item target_input(const Target& t, Mods m, long event, char32_t shifted = 0) {
  m.shift = m.shift || t.extra.shift;
  m.ctrl = m.ctrl || t.extra.ctrl;
  m.alt = m.alt || t.extra.alt;
  HostKey k;
  switch (t.kind) {
    case Target::Kind::kKey: k = pc_key(t.key, m); break;
    case Target::Kind::kChar: k = text_key(t.ch, shifted, m); break;
    case Target::Kind::kKeypadChar:
      k = {m.alt || m.ctrl || m.other ? KeyEvent::dropped() : character_event(t.ch), watch_of(m)};
      break;
    case Target::Kind::kNone: k = {KeyEvent::dropped(), watch_of(m)}; break;
  }
  if (event == 3) {
    k.event = KeyEvent::dropped();
    k.watch.press = false;
  }
  return key_input(k);
}

// CSI code[:shifted[:base]] ; mods[:event] ; text u (kitty), and the same fields from
// xterm's modifyOtherKeys CSI 27 ; mods ; code ~.
Item kitty_input(long code, long shifted, long mods, long event, long text, bool alt) {
  Mods m = mods_from_param(mods);
  m.alt = m.alt || alt;
  const Target t = kitty_target(code);
  const char32_t sh = shifted > 0 && shifted <= 0x10FFFF ? static_cast<char32_t>(shifted) : 0;
  Item d = target_input(t, m, event, sh);
  // With the "report associated text" enhancement the text itself comes along.
  if (t.kind == Target::Kind::kChar && text > 0 && text <= 0x10FFFF && event != 3 && !m.ctrl && !m.alt && !m.other) {
    d.key.event = character_event(static_cast<char32_t>(text));
  }
  return d;
}

// The modifiers and event type of a CSI letter or SS3 sequence: CSI 1;mods X, and the
// older forms with the modifier alone (CSI mods X, SS3 mods X).
std::pair<Mods, long> letter_mods(const Params& p) {
  long mods = p.at(1, 0, 1);
  if (p.fields == 1 && p.at(0, 0, 1) > 1) mods = p.at(0, 0, 1);
  return {mods_from_param(mods), p.at(1, 1, 1)};
}

// Whether one of the ';'-separated fields after the first of `body` is `attribute`.
bool has_attribute(std::string_view body, std::string_view attribute) {
  std::size_t at = body.find(';');
  while (at != std::string_view::npos) {
    const std::size_t next = body.find(';', at + 1);
    const std::string_view field =
        body.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1);
    if (field == attribute) return true;
    at = next;
  }
  return false;
}

// A complete CSI sequence: `body` is everything between CSI and the final byte.
Item decode_csi(std::string_view body, char final, bool alt) {
  char priv = 0;
  if (!body.empty() && body[0] >= '<' && body[0] <= '?') {
    priv = body[0];
    body.remove_prefix(1);
  }
  Params p;
  const bool numeric = parse_params(body, p);
  if (priv == '?' && numeric) {
    // Replies to torgen's queries.
    if (final == 'u') return reply_input(TerminalReply::Kind::kKittyFlags, static_cast<int>(p.at(0, 0, 0)));
    if (final == 'c') {
      Item d = reply_input(TerminalReply::Kind::kDeviceAttributes, static_cast<int>(p.at(0, 0, 0)));
      d.reply.sixel = has_attribute(body, "4");
      return d;
    }
  }
  if (priv == '>' && numeric && final == 'c') {
    Item d = reply_input(TerminalReply::Kind::kSecondaryAttributes, static_cast<int>(p.at(0, 0, 0)));
    d.reply.version = static_cast<int>(p.at(1, 0, 0));
    return d;
  }
  if (priv != 0) return nothing();  // some other reply: no key
  if (!numeric) return dropped_input(alt);
  if (final == 't') {
    // Window reports; no key ends in t.
    const long kind = p.at(0, 0, 0);
    if (p.fields != 3 || (kind != 4 && kind != 6)) return nothing();
    Item d = reply_input(kind == 6 ? TerminalReply::Kind::kCellPixels : TerminalReply::Kind::kAreaPixels);
    d.reply.height = static_cast<int>(p.at(1, 0, 0));
    d.reply.width = static_cast<int>(p.at(2, 0, 0));
    return d;
  }

  if (final == 'u') {
    return kitty_input(p.at(0, 0, 0), p.at(0, 1, 0), p.at(1, 0, 1), p.at(1, 1, 1), p.at(2, 0, 0), alt);
  }
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    const long number = p.at(0, 0, 0);
    if (final == '~' && number == 27 && p.fields >= 3) {  // xterm modifyOtherKeys
      return kitty_input(p.at(2, 0, 0), 0, p.at(1, 0, 1), 1, 0, alt);
    }
    Mods m = mods_from_param(p.at(1, 0, 1));
    // rxvt: CSI n $ is Shift, CSI n ^ Ctrl, CSI n @ Ctrl+Shift.
    if (final == '$') m.shift = true;
    if (final == '^') m.ctrl = true;
    if (final == '@') m.ctrl = m.shift = true;
    m.alt = m.alt || alt;
    for (const TildeKey& t : kTildeKeys) {
      if (t.number == number) return target_input(Target::of(t.key, t.extra), m, p.at(1, 1, 1));
    }
    return dropped_input(alt);
  }
  const std::optional<Target> t = find_letter(kCsiLetters, final);
  if (!t) return dropped_input(alt);
  auto [m, event] = letter_mods(p);
  m.alt = m.alt || alt;
  return target_input(*t, m, event);
}

// A complete SS3 sequence.
Item decode_ss3(std::string_view body, char final, bool alt) {
  Params p;
  const std::optional<Target> t = find_letter(kSs3Letters, final);
  if (!t || !parse_params(body, p)) return dropped_input(alt);
  auto [m, event] = letter_mods(p);
  m.alt = m.alt || alt;
  return target_input(*t, m, event);
}

// The outcome of decoding from the start of the held bytes.
struct Step {
  bool partial = false;  // the bytes may be the start of a longer item: wait
  std::size_t used = 0;  // bytes consumed
  Item out;
  KeyDecoder::Skip skip = KeyDecoder::Skip::kNone;  // an overlong item: drop the rest of it
};

Step partial() { return {true, 0, {}, KeyDecoder::Skip::kNone}; }
Step done(std::size_t used, Item out) { return {false, used, std::move(out), KeyDecoder::Skip::kNone}; }
Step skip_rest(std::size_t used, Item out, KeyDecoder::Skip skip) { return {false, used, std::move(out), skip}; }

std::uint8_t byte_at(std::string_view s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

// One UTF-8 character at `pos`: complete, partial (more bytes may come) or invalid
// (`length` bytes to drop, the offending byte not among them).
struct Utf8 {
  enum class State : std::uint8_t { kOk, kPartial, kInvalid };
  State state;
  std::size_t length;
  char32_t ch;
};

Utf8 decode_utf8(std::string_view s, std::size_t pos) {
  const std::uint8_t lead = byte_at(s, pos);
  std::size_t need = 0;
  std::uint8_t lo = 0x80;
  std::uint8_t hi = 0xBF;  // the range of the second byte
  char32_t ch = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    ch = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    ch = lead & 0x0Fu;
    if (lead == 0xE0) lo = 0xA0;  // no overlong forms
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    ch = lead & 0x07u;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return {Utf8::State::kInvalid, 1, 0};
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (pos + k >= s.size()) return {Utf8::State::kPartial, k, 0};
    const std::uint8_t b = byte_at(s, pos + k);
    const std::uint8_t min = k == 1 ? lo : std::uint8_t{0x80};
    const std::uint8_t max = k == 1 ? hi : std::uint8_t{0xBF};
    if (b < min || b > max) return {Utf8::State::kInvalid, k, 0};
    ch = (ch << 6) | (b & 0x3Fu);
  }
  return {Utf8::State::kOk, need + 1, ch};
}

// A control byte outside a sequence.
HostKey control_key(std::uint8_t b) {
  WatchedKey w;
  switch (b) {
    case 0x00: w.ctrl = true; return {KeyEvent::extended(scan::kCtrl2), w};  // Ctrl+Space, Ctrl+2, Ctrl+@
    case 0x08: return {KeyEvent::character(8), w};  // Backspace where the erase key is ^H; Ctrl+H
    case 0x09: return {KeyEvent::character(9), w};
    case 0x0D: return {KeyEvent::character(13), w};
    case 0x1B: return {KeyEvent::character(27), w};
    case 0x7F: return {KeyEvent::character(8), w};  // Backspace as most terminals send it
    default: w.ctrl = true; return {KeyEvent::character(b), w};  // Ctrl+letter, 28..31
  }
}

// CSI ... from `start` (just after ESC [, or ESC ESC [ for Alt).
Step parse_csi(std::string_view s, std::size_t start, bool final, bool alt) {
  std::size_t i = start;
  if (i < s.size() && s[i] == '[') {  // Linux console: F1..F5 as ESC [ [ A..E
    if (i + 1 >= s.size()) return final ? done(s.size(), dropped_input(alt)) : partial();
    const std::uint8_t f = byte_at(s, i + 1);
    if (f >= 'A' && f <= 'E') {
      Mods m;
      m.alt = alt;
      return done(i + 2, target_input(Target::of(static_cast<Key>(static_cast<int>(Key::kF1) + (f - 'A'))), m, 1));
    }
    return done(f >= 0x40 && f <= 0x7E ? i + 2 : i + 1, dropped_input(alt));
  }
  const bool priv = i < s.size() && byte_at(s, i) >= '<' && byte_at(s, i) <= '?';
  for (; i < s.size(); ++i) {
    const std::uint8_t c = byte_at(s, i);
    const bool rxvt_final = c == '$' && !priv;
    if ((c >= 0x40 && c <= 0x7E) || rxvt_final) {
      return done(i + 1, decode_csi(s.substr(start, i - start), static_cast<char>(c), alt));
    }
    if (c >= 0x20 && c <= 0x3F) {
      if (i + 1 >= KeyDecoder::kMaxSequence) return skip_rest(i + 1, dropped_input(alt), KeyDecoder::Skip::kSequence);
      continue;
    }
    // A control byte, ESC or a non-ASCII byte cuts the sequence short.
    return done(i, dropped_input(alt));
  }
  if (!final) return partial();
  return done(s.size(), dropped_input(alt || i == start));  // ESC [ alone: Alt+[
}

// SS3 ... from `start` (just after ESC O, or ESC ESC O for Alt).
Step parse_ss3(std::string_view s, std::size_t start, bool final, bool alt) {
  std::size_t i = start;
  for (; i < s.size(); ++i) {
    const std::uint8_t c = byte_at(s, i);
    if (c >= 0x40 && c <= 0x7E) return done(i + 1, decode_ss3(s.substr(start, i - start), static_cast<char>(c), alt));
    if ((c >= '0' && c <= '9') || c == ';') {
      if (i + 1 >= KeyDecoder::kMaxSequence) return skip_rest(i + 1, dropped_input(alt), KeyDecoder::Skip::kSequence);
      continue;
    }
    break;
  }
  if (i == s.size() && !final) return partial();
  if (i == start && !alt) {  // ESC O and no sequence after it: Alt+Shift+O
    Mods m;
    m.alt = m.shift = true;
    return done(start, key_input(text_key('O', 0, m)));
  }
  return done(i, dropped_input(alt));
}

// A decimal number of at most `limit` (saturating); false for anything but digits.
bool parse_number(std::string_view digits, int limit, int& value) {
  value = 0;
  if (digits.empty()) return false;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    value = std::min(value * 10 + (c - '0'), limit);
  }
  return true;
}

// A complete DCS string: `body` is everything between ESC P and ESC \. A valid
// DECRQSS reply for DECSCUSR, "1$r" Ps " q", and an XTVERSION reply, ">|" text, tell
// something.
Item decode_dcs(std::string_view body) {
  constexpr std::string_view kVersion = ">|";
  if (body.substr(0, kVersion.size()) == kVersion) {
    Item d = reply_input(TerminalReply::Kind::kVersion);
    d.reply.text = body.substr(kVersion.size());
    return d;
  }
  constexpr std::string_view kValid = "1$r";
  constexpr std::string_view kDecscusr = " q";
  if (body.size() <= kValid.size() + kDecscusr.size() || body.substr(0, kValid.size()) != kValid ||
      body.substr(body.size() - kDecscusr.size()) != kDecscusr) {
    return nothing();
  }
  int value = 0;
  if (!parse_number(body.substr(kValid.size(), body.size() - kValid.size() - kDecscusr.size()), 100, value) ||
      value > 6) {
    return nothing();
  }
  return reply_input(TerminalReply::Kind::kCursorShape, value);
}

// A complete APC string: `body` is everything between ESC _ and ESC \. Only a kitty
// graphics reply "G" keys ";OK" with an image id "i=n" among the keys tells something.
Item decode_apc(std::string_view body) {
  constexpr std::string_view kOk = ";OK";
  if (body.size() <= 1 + kOk.size() || body[0] != 'G' || body.substr(body.size() - kOk.size()) != kOk) {
    return nothing();
  }
  const std::string_view keys = body.substr(1, body.size() - 1 - kOk.size());
  for (std::size_t at = 0; at < keys.size();) {
    const std::size_t comma = std::min(keys.find(',', at), keys.size());
    const std::string_view key = keys.substr(at, comma - at);
    if (key.size() > 2 && key.substr(0, 2) == "i=") {
      int value = 0;
      if (!parse_number(key.substr(2), 1'000'000, value)) return nothing();
      return reply_input(TerminalReply::Kind::kGraphicsOk, value);
    }
    at = comma + 1;
  }
  return nothing();
}

// One colour component of an X colour string: 1 to 4 hex digits, scaled to 0..255.
bool parse_component(std::string_view hex, std::uint32_t& out) {
  if (hex.empty() || hex.size() > 4) return false;
  std::uint32_t value = 0;
  for (const char c : hex) {
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    value = value * 16 + digit;
  }
  const std::uint32_t max = (1u << (4 * hex.size())) - 1;
  out = (value * 255 + max / 2) / max;
  return true;
}

// A complete OSC string: `body` is everything between ESC ] and BEL or ESC \. Only a
// colour reply tells something: "4;" index ";rgb:" R "/" G "/" B, or "10;rgb:" or
// "11;rgb:" and the same (the foreground's and the background's colours).
Item decode_osc(std::string_view body) {
  constexpr std::string_view kPalette = "4;";
  constexpr std::string_view kRgb = ";rgb:";
  int index = 0;
  std::size_t rgb_at = body.find(kRgb);
  if (rgb_at != std::string_view::npos && (body.substr(0, rgb_at) == "10" || body.substr(0, rgb_at) == "11")) {
    index = body[1] == '0' ? kForegroundColour : kBackgroundColour;
  } else {
    if (body.substr(0, kPalette.size()) != kPalette) return nothing();
    body.remove_prefix(kPalette.size());
    rgb_at = body.find(kRgb);
    if (rgb_at == std::string_view::npos || !parse_number(body.substr(0, rgb_at), 1000, index)) return nothing();
  }
  std::string_view digits = body.substr(rgb_at + kRgb.size());
  std::uint32_t rgb = 0;
  for (int component = 0; component < 3; ++component) {
    const std::size_t slash = component < 2 ? digits.find('/') : digits.size();
    if (slash == std::string_view::npos) return nothing();
    std::uint32_t value = 0;
    if (!parse_component(digits.substr(0, slash), value)) return nothing();
    rgb = (rgb << 8) | value;
    digits.remove_prefix(std::min(slash + 1, digits.size()));
  }
  Item d = reply_input(TerminalReply::Kind::kColour, index);
  d.reply.rgb = rgb;
  return d;
}

// ESC P, ESC _ or ESC ] that starts no string: Alt+Shift+P, Alt+_ or Alt+].
Item string_introducer_key(char introducer) {
  Mods m;
  m.alt = true;
  m.shift = introducer == 'P';
  return key_input(text_key(static_cast<char32_t>(introducer), 0, m));
}

Item decode_string(char introducer, std::string_view body) {
  switch (introducer) {
    case 'P': return decode_dcs(body);
    case '_': return decode_apc(body);
    default: return decode_osc(body);
  }
}

// DCS, APC or OSC from `start` (just after ESC P, ESC _ or ESC ]): every byte up to the
// terminator belongs to it, whatever its value. The terminator is ESC \ (an ESC with
// anything else after it ends the string and starts afresh), for OSC also BEL. Cut
// off by the timeout (`final`), the introducer alone was a key and a string is dropped.
Step parse_string(std::string_view s, std::size_t start, bool final) {
  const char introducer = s[start - 1];
  const bool osc = introducer == ']';
  for (std::size_t i = start; i < s.size(); ++i) {
    const std::uint8_t c = byte_at(s, i);
    if (c == kEscByte) {
      if (i + 1 >= s.size()) {  // perhaps the start of the terminator
        if (!final) return partial();
        return i == start ? done(start, string_introducer_key(introducer)) : done(s.size(), nothing());
      }
      if (s[i + 1] == '\\') return done(i + 2, decode_string(introducer, s.substr(start, i - start)));
      // Cut short by another sequence; right after the introducer, that was a key.
      return i == start ? done(start, string_introducer_key(introducer)) : done(i, nothing());
    }
    if (osc && c == 0x07) return done(i + 1, decode_string(introducer, s.substr(start, i - start)));
    if (i + 1 >= KeyDecoder::kMaxSequence) {
      return skip_rest(i + 1, nothing(), osc ? KeyDecoder::Skip::kOsc : KeyDecoder::Skip::kString);
    }
  }
  if (!final) return partial();
  return s.size() == start ? done(start, string_introducer_key(introducer)) : done(s.size(), nothing());
}

// A sequence that starts with ESC.
Step parse_escape(std::string_view s, bool final) {
  Mods alt;
  alt.alt = true;
  if (s.size() == 1) return final ? done(1, key_input(control_key(kEscByte))) : partial();
  const std::uint8_t c = byte_at(s, 1);
  if (c == '[') return parse_csi(s, 2, final, false);
  if (c == 'O') return parse_ss3(s, 2, final, false);
  if (c == 'P' || c == '_' || c == ']') return parse_string(s, 2, final);
  if (c == kEscByte) {
    // ESC ESC [ and ESC ESC O: a sequence with Alt (rxvt); otherwise Alt+Esc. Esc
    // followed at once by a terminal's reply is Esc and the reply.
    if (s.size() == 2) return final ? done(2, dropped_input(true)) : partial();
    const char next = s[2];
    if (next == 'P' || next == '_' || next == ']') return done(1, key_input(control_key(kEscByte)));
    if (next == '[') {
      Step step = parse_csi(s, 3, final, true);
      if (step.out.kind != Item::Kind::kKey && (!step.partial || (s.size() > 3 && s[3] >= '<' && s[3] <= '?'))) {
        return done(1, key_input(control_key(kEscByte)));
      }
      return step;
    }
    if (next == 'O') return parse_ss3(s, 3, final, true);
    return done(2, dropped_input(true));
  }
  if (c < 0x20 || c == 0x7F) {  // Alt+Enter, Alt+Tab, Alt+Backspace, Alt+Ctrl+letter
    HostKey k = control_key(c);
    k.event = KeyEvent::dropped();
    k.watch.alt = true;
    return done(2, key_input(k));
  }
  if (c < 0x80) {
    alt.shift = c >= 'A' && c <= 'Z';
    return done(2, key_input(text_key(c, 0, alt)));
  }
  const Utf8 u = decode_utf8(s, 1);
  switch (u.state) {
    case Utf8::State::kOk: return done(1 + u.length, dropped_input(true));  // Alt with a non-ASCII key
    case Utf8::State::kPartial:
      return final ? done(s.size(), dropped_input(true)) : partial();
    case Utf8::State::kInvalid: break;
  }
  return done(1, key_input(control_key(kEscByte)));  // Esc, then the invalid byte
}

// One item from the start of `s`.
Step parse_one(std::string_view s, bool final) {
  const std::uint8_t b = byte_at(s, 0);
  if (b == kEscByte) return parse_escape(s, final);
  if (b < 0x20 || b == 0x7F) return done(1, key_input(control_key(b)));
  if (b < 0x80) return done(1, key_input({KeyEvent::character(b), {}}));
  const Utf8 u = decode_utf8(s, 0);
  switch (u.state) {
    case Utf8::State::kOk: return done(u.length, key_input({character_event(u.ch), {}}));
    case Utf8::State::kPartial:
      if (!final) return partial();
      return done(s.size(), nothing());
    case Utf8::State::kInvalid: break;
  }
  return done(u.length, nothing());  // invalid bytes: no key at all
}

}  // namespace

void KeyDecoder::stop_awaiting() {
  awaiting_ = false;
  cursor_report_ = false;  // given up with the rest: Shift+F3 and Alt+F3 are keys again
}
std::size_t KeyDecoder::decode_by_setting(std::string_view s) {
  if (cursor_report_ && s.size() >= 6 && byte_at(s, 0) == kEscByte && s[1] == '[') {
    // CSI row ; column R, each number of one to five digits.
    int numbers[2] = {0, 0};
    std::size_t i = 2;
    for (int n = 0; n < 2; ++n) {
      const std::size_t first = i;
      while (i < s.size() && i - first < 5 && s[i] >= '0' && s[i] <= '9') numbers[n] = numbers[n] * 10 + (s[i++] - '0');
      const char end = n == 0 ? ';' : 'R';
      if (i == first || i >= s.size() || s[i] != end) {
        numbers[0] = -1;
        break;
      }
      ++i;
    }
    if (numbers[0] >= 0) {
      Item d = reply_input(TerminalReply::Kind::kCursorPosition);
      d.reply.row = numbers[0];
      d.reply.column = numbers[1];
      replies_.push_back(std::move(d.reply));
      cursor_report_ = false;
      return i;
    }
  }
  if (latin1_) {
    const std::uint8_t b = byte_at(s, 0);
    if (b >= 0x80) {
      keys_.push_back({character_event(b), {}});
      return 1;
    }
    if (b == kEscByte && s.size() >= 2 && byte_at(s, 1) >= 0x80) {
      keys_.push_back(dropped_input(true).key);  // Alt with a non-ASCII key
      return 2;
    }
  }
  return 0;
}

void KeyDecoder::feed(std::string_view bytes) {
  if (bytes.empty()) return;
  // A lone ESC held past the timeout for a reply, and then a byte no reply has after
  // its ESC: the user's Esc, and the next key.
  if (awaiting_ && waited_ >= kEscTimeout && held_.size() == 1 && held_[0] == '\x1b' && skip_ == Skip::kNone) {
    const char next = bytes[0];
    if (next != '[' && next != ']' && next != 'P' && next != '_') {
      held_.clear();
      keys_.push_back(control_key(kEscByte));
    }
  }
  waited_ = std::chrono::milliseconds{0};
  run(bytes, false);
}

void KeyDecoder::elapse(std::chrono::milliseconds elapsed) {
  if (!holding()) {
    waited_ = std::chrono::milliseconds{0};
    return;
  }
  if (elapsed.count() > 0) waited_ += elapsed;
  if (awaiting_) return;  // held for a reply's rest: the time only counts for a lone ESC
  if (waited_ < kEscTimeout) return;
  waited_ = std::chrono::milliseconds{0};
  run({}, true);
}

std::vector<HostKey> KeyDecoder::take() {
  std::vector<HostKey> out;
  out.swap(keys_);
  return out;
}

void KeyDecoder::take(std::vector<HostKey>& into) {
  into.clear();
  into.swap(keys_);
}

std::vector<TerminalReply> KeyDecoder::take_replies() {
  std::vector<TerminalReply> out;
  out.swap(replies_);
  return out;
}

void KeyDecoder::run(std::string_view fresh, bool timed_out) {
  if (held_.empty() && skip_ == Skip::kNone) {
    // The common case: nothing held, the new bytes decoded where they are.
    const std::size_t used = decode(fresh, timed_out);
    held_.assign(fresh.substr(used));
  } else {
    held_.append(fresh);
    const std::size_t used = decode(held_, timed_out);
    held_.erase(0, used);
  }
  if (timed_out) skip_ = Skip::kNone;
}

std::size_t KeyDecoder::decode(std::string_view s, bool timed_out) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    const std::uint8_t c = byte_at(s, pos);
    if (skip_ == Skip::kNone) {
      if (c >= 0x20 && c < 0x7F) {  // printable ASCII: the bulk of typed and pasted text
        keys_.push_back({KeyEvent::character(c), {}});
        ++pos;
        continue;
      }
      if (const std::size_t used = decode_by_setting(s.substr(pos)); used > 0) {
        pos += used;
        continue;
      }
      Step step = parse_one(s.substr(pos), timed_out);
      if (step.partial) break;
      pos += step.used;
      skip_ = step.skip;
      if (step.out.kind == Item::Kind::kKey) {
        keys_.push_back(step.out.key);
      } else if (step.out.kind == Item::Kind::kReply) {
        // The primary device attributes reply comes last of a round trip's replies: a
        // report asked for before it has come, or never will.
        if (step.out.reply.kind == TerminalReply::Kind::kDeviceAttributes) awaiting_ = cursor_report_ = false;
        replies_.push_back(std::move(step.out.reply));
      }
      continue;
    }
    if (skip_ == Skip::kSequence) {
      // The rest of an overlong sequence: parameters and intermediates up to the
      // final byte; any other byte ends it and is decoded afresh.
      if (c >= 0x20 && c <= 0x3F) {
        ++pos;
        continue;
      }
      if (c >= 0x40 && c <= 0x7E) ++pos;
      skip_ = Skip::kNone;
      continue;
    }
    // The rest of an overlong string, up to and with its terminator.
    if (skip_ == Skip::kOsc && c == 0x07) {
      ++pos;
      skip_ = Skip::kNone;
      continue;
    }
    if (c != kEscByte) {
      ++pos;
      continue;
    }
    if (pos + 1 < s.size()) {
      if (s[pos + 1] == '\\') pos += 2;  // the terminator; any other ESC starts afresh
    } else if (timed_out) {
      ++pos;  // cut off by the timeout: dropped with the string
    } else {
      break;  // held: the terminator may follow
    }
    skip_ = Skip::kNone;
  }
  return pos;
}

}  // namespace torgen
