// KeyDecoder: turns the bytes a terminal sends into keys, with no I/O of its own.
//
// It is fed bytes (feed) and elapsed time (elapse), and hands out the keys it decoded
// (take) and, kept aside, the terminal's replies to torgen's queries (take_replies).
// It never reads, never sleeps and never looks at a clock, so tests give it exact
// byte strings and exact times.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "keyboard/key_event.h"
#include "screen/hook.h"

namespace torgen {

// The KeyEvent of a character typed on the terminal: printable ASCII as itself,
// others through code page 437 (a glyph of a control code, U+00A7 is 21, is that
// character, never the control key); a control character, a character code page 437
// lacks, and code 253 give a dropped event.
KeyEvent character_event(char32_t ch);

// One decoded key: the KeyEvent the program would get, and what the KeyWatcher sees
// of it (modifiers, special keys). Keys that only the watcher cares about (Ctrl+Pause,
// Num Lock, modifiers alone) come with a dropped KeyEvent. Eight bytes.
struct HostKey {
  KeyEvent event;
  WatchedKey watch;
  friend bool operator==(const HostKey& a, const HostKey& b) {
    return a.event == b.event && a.watch.special == b.watch.special && a.watch.ctrl == b.watch.ctrl &&
           a.watch.alt == b.watch.alt && a.watch.shift == b.watch.shift && a.watch.press == b.watch.press;
  }
};

// A terminal's reply to one of torgen's queries. To add a kind: a value here, its
// decoding in key_decoder.cpp (decode_csi, decode_dcs, decode_apc or decode_osc),
// and whoever asks for it reads it from take_replies().
// The `value` of a colour reply that tells the terminal's foreground (OSC 10) or
// background (OSC 11) rather than a palette colour.
inline constexpr int kForegroundColour = -10;
inline constexpr int kBackgroundColour = -11;

struct TerminalReply {
  enum class Kind : std::uint8_t {
    kKittyFlags,           // CSI ? flags u: the keyboard protocol is there; `value` = flags
    kDeviceAttributes,     // CSI ? class ; attr... c (primary): ends a round trip;
                           // `value` = class, `sixel`: attribute 4 is listed
    kSecondaryAttributes,  // CSI > type ; version ; rom c: `value` = type, `version`
    kCursorShape,          // DCS 1 $ r Ps SP q ST (DECRQSS for DECSCUSR): `value` = Ps (0..6)
    kGraphicsOk,           // APC G i=id ; OK ST (kitty graphics): `value` = the image id
    kCellPixels,           // CSI 6 ; height ; width t: the cell size in pixels
    kAreaPixels,           // CSI 4 ; height ; width t: the text area size in pixels
    kColour,               // OSC 4 ; index ; rgb:R/G/B (BEL or ST): `value` = index, `rgb`;
                           // OSC 10 / 11 ; rgb:R/G/B: `value` = kForegroundColour or
                           // kBackgroundColour
    kVersion,              // DCS > | name and version ST (XTVERSION): `text`
    kCursorPosition,       // CSI row ; column R to CSI 6 n, while one is expected: `row`, `column`
  };
  Kind kind = Kind::kDeviceAttributes;
  bool sixel = false;
  int value = 0;
  int version = 0;
  int width = 0;
  int height = 0;
  std::uint32_t rgb = 0;  // 0xRRGGBB
  std::string text;
  int row = 0;  // kCursorPosition, 1-based
  int column = 0;
};

class KeyDecoder {
 public:
  // How long a lone ESC waits for the rest of a sequence before it counts as Esc.
  static constexpr std::chrono::milliseconds kEscTimeout{30};

  // With the kitty keyboard protocol on, Esc comes as a sequence and needs no timeout.
  void set_kitty_protocol(bool on) { kitty_ = on; }
  bool kitty_protocol() const { return kitty_; }

  // Queries have gone out, the last of them the primary device attributes request
  // (CSI c), whose reply comes after all the others. Until it comes, what may be the
  // start of a reply is held however long the pause after it (a reply split by a slow
  // link), and a DCS, APC or OSC string is taken whole to its terminator.
  void await_replies() { awaiting_ = true; }
  // Gives up waiting (a terminal that never answers); the device attributes reply
  // ends the wait by itself. What is held then resolves at the next elapse() once the
  // time since the last byte reaches kEscTimeout.
  void stop_awaiting();
  bool awaiting_replies() const { return awaiting_; }

  // The terminal's character set is Latin-1 (ISO 8859-1), one byte a character: each
  // byte 0x80..0xFF is taken as the Unicode character of its number, as if typed on a
  // UTF-8 terminal. Off (the default): text is UTF-8.
  void set_latin1(bool on) { latin1_ = on; }
  bool latin1() const { return latin1_; }

  // A cursor position report is awaited: the next CSI row ; column R is that reply,
  // not Shift/Alt/Ctrl+F3 of the same form. The expectation ends with the reply, or
  // with a device attributes reply (the terminal answers in order, so a report asked
  // for before it has come or never will).
  void expect_cursor_report(bool on) { cursor_report_ = on; }
  bool cursor_report_expected() const { return cursor_report_; }

  // Decodes these bytes, after whatever was held back from earlier calls.
  void feed(std::string_view bytes);
  // `elapsed` more has passed without new bytes (the calls add up until the next
  // byte): a held-back lone ESC (or ESC-prefixed partial sequence) is resolved once
  // the time since the last byte reaches kEscTimeout, unless replies are awaited.
  void elapse(std::chrono::milliseconds elapsed);
  // Whether bytes are held back waiting for more.
  bool holding() const { return !held_.empty() || skip_ != Skip::kNone; }
  // Whether the held bytes resolve after kEscTimeout (the caller then waits at most
  // that long before calling elapse); false while they wait for a reply's rest.
  bool timing() const { return holding() && !awaiting_; }
  // How many bytes are held back; never more than kMaxSequence.
  std::size_t held_bytes() const { return held_.size(); }
  // The keys decoded so far, in order; the decoder forgets them. The second form
  // swaps them into `into` (emptied first), so that two vectors take turns.
  std::vector<HostKey> take();
  void take(std::vector<HostKey>& into);
  bool has_keys() const { return !keys_.empty(); }
  // The replies decoded so far, in order; the decoder forgets them.
  std::vector<TerminalReply> take_replies();
  bool has_replies() const { return !replies_.empty(); }

  // The longest escape sequence or DCS, APC or OSC string kept whole. A longer
  // sequence is skipped to its final byte and dropped as one unknown key; a longer
  // string is skipped to its terminator and gives nothing.
  static constexpr std::size_t kMaxSequence = 64;

  // What an overlong item is being skipped to.
  enum class Skip : std::uint8_t {
    kNone,
    kSequence,  // the final byte of a CSI or SS3 sequence
    kString,    // the ESC \ that ends a DCS or APC string
    kOsc,       // the BEL or ESC \ that ends an OSC string
  };

 private:
  // Decodes held_ (or `fresh` when nothing is held); keeps what is left undecoded.
  // With `timed_out` every partial sequence is resolved.
  void run(std::string_view fresh, bool timed_out);
  // Decodes `s` from its start, as far as it goes; returns the bytes used.
  std::size_t decode(std::string_view s, bool timed_out);

  // Decodes what the settings below decide at the start of `s`, a cursor position
  // report or a Latin-1 byte; the bytes used, 0 for none.
  std::size_t decode_by_setting(std::string_view s);

  bool kitty_ = false;
  bool awaiting_ = false;
  bool latin1_ = false;
  bool cursor_report_ = false;
  std::string held_;
  Skip skip_ = Skip::kNone;                // inside an overlong item, dropping it
  std::chrono::milliseconds waited_{0};    // time passed since the last byte
  std::vector<HostKey> keys_;
  std::vector<TerminalReply> replies_;
};

}  // namespace torgen
