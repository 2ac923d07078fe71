// KeyEvent: one key as the key layer delivers it to poll_key and to the line editor,
// with the PC's character codes and BIOS scan codes.
#pragma once

#include <cstdint>

namespace torgen {

struct KeyEvent {
  enum class Kind : std::uint8_t {
    kCharacter,  // `code` is a character code 1..255 (never 253)
    kExtended,   // `code` is the BIOS scan code of a key without a character
    kCtrlBreak,  // Ctrl+Break, delivered as a key without character or scan code
    kDropped,    // a key the key layer reads and drops (Ctrl+Up, code 253, ...)
  };
  Kind kind = Kind::kDropped;
  std::uint8_t code = 0;
  // A character key typed as its glyph (a Unicode terminal's printable character whose
  // code page 437 code is a control code, such as U+00A7 for 21): it always goes into
  // the line as that character and never acts as the editing key of its code.
  bool glyph = false;

  static constexpr KeyEvent character(std::uint8_t c) { return {Kind::kCharacter, c}; }
  static constexpr KeyEvent glyph_of(std::uint8_t c) { return {Kind::kCharacter, c, true}; }
  static constexpr KeyEvent extended(std::uint8_t scan) { return {Kind::kExtended, scan}; }
  static constexpr KeyEvent ctrl_break() { return {Kind::kCtrlBreak, 0}; }
  static constexpr KeyEvent dropped() { return {Kind::kDropped, 0}; }

  friend constexpr bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

// BIOS scan codes of the extended keys torgen knows (the second byte of poll_key's
// two-character result).
namespace scan {
inline constexpr std::uint8_t kF1 = 59;  // F1..F10 are 59..68
inline constexpr std::uint8_t kF10 = 68;
inline constexpr std::uint8_t kF11 = 133;
inline constexpr std::uint8_t kF12 = 134;
inline constexpr std::uint8_t kShiftF1 = 84;  // Shift+F1..F10: 84..93
inline constexpr std::uint8_t kCtrlF1 = 94;   // Ctrl+F1..F10: 94..103
inline constexpr std::uint8_t kAltF1 = 104;   // Alt+F1..F10: 104..113
inline constexpr std::uint8_t kShiftF11 = 135;
inline constexpr std::uint8_t kShiftF12 = 136;
inline constexpr std::uint8_t kCtrlF11 = 137;
inline constexpr std::uint8_t kCtrlF12 = 138;
inline constexpr std::uint8_t kAltF11 = 139;
inline constexpr std::uint8_t kAltF12 = 140;
inline constexpr std::uint8_t kShiftTab = 15;
inline constexpr std::uint8_t kCtrl2 = 3;  // Ctrl+2 (Ctrl+@): character 0, scan code 3
inline constexpr std::uint8_t kHome = 71;
inline constexpr std::uint8_t kUp = 72;
inline constexpr std::uint8_t kPgUp = 73;
inline constexpr std::uint8_t kLeft = 75;
inline constexpr std::uint8_t kRight = 77;
inline constexpr std::uint8_t kEnd = 79;
inline constexpr std::uint8_t kDown = 80;
inline constexpr std::uint8_t kPgDn = 81;
inline constexpr std::uint8_t kIns = 82;
inline constexpr std::uint8_t kDel = 83;
inline constexpr std::uint8_t kCtrlPrtSc = 114;
inline constexpr std::uint8_t kCtrlLeft = 115;
inline constexpr std::uint8_t kCtrlRight = 116;
inline constexpr std::uint8_t kCtrlEnd = 117;
inline constexpr std::uint8_t kCtrlPgDn = 118;
inline constexpr std::uint8_t kCtrlHome = 119;
inline constexpr std::uint8_t kCtrlPgUp = 132;
// Alt+letter: the scan code of the letter's key (Alt+Q 16 ... Alt+M 50).
// Alt+1..9, 0, minus, equals on the main keyboard: 120..131.
inline constexpr std::uint8_t kAlt1 = 120;
inline constexpr std::uint8_t kAltEquals = 131;
}  // namespace scan

}  // namespace torgen
