// The PC's keys for what a terminal sends: each host key, with its modifiers, as the
// KeyEvent the PC's enhanced keyboard service gives for that key combination (or a
// dropped event where the PC gives none), and what the KeyWatcher sees of it.
// Modifiers take the PC's precedence: Alt before Ctrl before Shift. The key decoder
// (key_decoder.h) finds the sequences; this file knows what they mean.
#pragma once

#include <cstdint>
#include <string_view>

#include "keyboard/key_decoder.h"
#include "keyboard/key_event.h"

namespace torgen {

// The modifiers held with a key.
struct Mods {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
  bool other = false;  // Super, Hyper or Meta: keys the PC does not have
};


// The KeyEvent of a character typed on the terminal: printable ASCII as itself,
// others through code page 437 (a glyph of a control code, U+00A7 is 21, is that
// character, never the control key); a control character, a character code page 437
// lacks, and code 253 give a dropped event.
KeyEvent character_event(char32_t ch);
// A key that produces a character (`ch`, unshifted; `shifted` when the terminal told
// it, else the US layout's) with modifiers.
HostKey text_key(char32_t ch, char32_t shifted, const Mods& m);
// A control byte outside a sequence.
HostKey control_key(std::uint8_t b);
// A key press the program never sees (an unknown or broken sequence), with Alt.
HostKey dropped_key(bool alt = false);
// F1 + n, n 0..4: the Linux console's ESC [ [ A..E.
HostKey linux_function_key(int n, bool alt);
// A complete CSI sequence without a private marker: `body` is everything between
// CSI and the final byte; `alt`: ESC came before it. Unknown ones are dropped keys.
HostKey csi_key(std::string_view body, char final, bool alt);
// A complete SS3 sequence, the same way.
HostKey ss3_key(std::string_view body, char final, bool alt);

}  // namespace torgen
