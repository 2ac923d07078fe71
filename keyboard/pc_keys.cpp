// The PC's keys for what terminals send: the tables of CSI, SS3 and kitty key
// numbers, and each host key with its modifiers turned into the KeyEvent the PC's
// enhanced keyboard service gives for it (pc_keys.h).
#include "keyboard/pc_keys.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "screen/cp437.h"

namespace torgen {

namespace {

using Special = WatchedKey::Special;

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

}  // namespace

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

namespace {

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

// The key of a target with modifiers and the kitty event type (1 press, 2 repeat,
// 3 release). A release reaches only the watcher.
HostKey target_key(const Target& t, Mods m, long event, char32_t shifted = 0) {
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
  return k;
}

// CSI code[:shifted[:base]] ; mods[:event] ; text u (kitty), and the same fields from
// xterm's modifyOtherKeys CSI 27 ; mods ; code ~.
HostKey kitty_key(long code, long shifted, long mods, long event, long text, bool alt) {
  Mods m = mods_from_param(mods);
  m.alt = m.alt || alt;
  const Target t = kitty_target(code);
  const char32_t sh = shifted > 0 && shifted <= 0x10FFFF ? static_cast<char32_t>(shifted) : 0;
  HostKey k = target_key(t, m, event, sh);
  // With the "report associated text" enhancement the text itself comes along.
  if (t.kind == Target::Kind::kChar && text > 0 && text <= 0x10FFFF && event != 3 && !m.ctrl && !m.alt && !m.other) {
    k.event = character_event(static_cast<char32_t>(text));
  }
  return k;
}

// The modifiers and event type of a CSI letter or SS3 sequence: CSI 1;mods X, and the
// older forms with the modifier alone (CSI mods X, SS3 mods X).
std::pair<Mods, long> letter_mods(const Params& p) {
  long mods = p.at(1, 0, 1);
  if (p.fields == 1 && p.at(0, 0, 1) > 1) mods = p.at(0, 0, 1);
  return {mods_from_param(mods), p.at(1, 1, 1)};
}

}  // namespace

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


HostKey dropped_key(bool alt) {
  WatchedKey w;
  w.alt = alt;
  return {KeyEvent::dropped(), w};
}

HostKey linux_function_key(int n, bool alt) {
  Mods m;
  m.alt = alt;
  return target_key(Target::of(static_cast<Key>(static_cast<int>(Key::kF1) + n)), m, 1);
}

HostKey csi_key(std::string_view body, char final, bool alt) {
  Params p;
  if (!parse_params(body, p)) return dropped_key(alt);
  if (final == 'u') {
    return kitty_key(p.at(0, 0, 0), p.at(0, 1, 0), p.at(1, 0, 1), p.at(1, 1, 1), p.at(2, 0, 0), alt);
  }
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    const long number = p.at(0, 0, 0);
    if (final == '~' && number == 27 && p.fields >= 3) {  // xterm modifyOtherKeys
      return kitty_key(p.at(2, 0, 0), 0, p.at(1, 0, 1), 1, 0, alt);
    }
    Mods m = mods_from_param(p.at(1, 0, 1));
    // rxvt: CSI n $ is Shift, CSI n ^ Ctrl, CSI n @ Ctrl+Shift.
    if (final == '$') m.shift = true;
    if (final == '^') m.ctrl = true;
    if (final == '@') m.ctrl = m.shift = true;
    m.alt = m.alt || alt;
    for (const TildeKey& t : kTildeKeys) {
      if (t.number == number) return target_key(Target::of(t.key, t.extra), m, p.at(1, 1, 1));
    }
    return dropped_key(alt);
  }
  const std::optional<Target> t = find_letter(kCsiLetters, final);
  if (!t) return dropped_key(alt);
  auto [m, event] = letter_mods(p);
  m.alt = m.alt || alt;
  return target_key(*t, m, event);
}

HostKey ss3_key(std::string_view body, char final, bool alt) {
  Params p;
  const std::optional<Target> t = find_letter(kSs3Letters, final);
  if (!t || !parse_params(body, p)) return dropped_key(alt);
  auto [m, event] = letter_mods(p);
  m.alt = m.alt || alt;
  return target_key(*t, m, event);
}

}  // namespace torgen
