// KeyDecoder: turns the bytes a terminal sends into keys, with no I/O of its own.
//
// It is fed bytes (feed) and elapsed time (elapse), and hands out what it decoded
// (take). It never reads, never sleeps and never looks at a clock, so tests give it
// exact byte strings and exact times.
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

// One decoded key: the KeyEvent the program would get, and what the KeyWatcher sees
// of it (modifiers, special keys). Keys that only the watcher cares about (Ctrl+Pause,
// Num Lock, modifiers alone) come with a dropped KeyEvent.
struct HostKey {
  KeyEvent event;
  WatchedKey watch;
  friend bool operator==(const HostKey& a, const HostKey& b) {
    return a.event == b.event && a.watch.special == b.watch.special && a.watch.ctrl == b.watch.ctrl &&
           a.watch.alt == b.watch.alt && a.watch.shift == b.watch.shift && a.watch.press == b.watch.press;
  }
};

// What the decoder recognised: a key, or a terminal's reply to torgen's queries.
struct DecodedInput {
  enum class Type : std::uint8_t {
    kKey,                // `key` holds it
    kKittyFlags,         // reply to CSI ? u: the keyboard protocol is there; `value` = flags
    kDeviceAttributes,   // reply to CSI c (primary device attributes): ends the query
    kCursorShape,        // reply DCS 1 $ r Ps SP q to DECRQSS for DECSCUSR; `value` = Ps (0..6)
    kGraphicsOk,         // kitty graphics reply APC G i=id ; OK ST: `value` = the image id
    kCellPixels,         // reply CSI 6 ; height ; width t: the cell size in pixels
    kAreaPixels,         // reply CSI 4 ; height ; width t: the text area size in pixels
    kCursorPosition,     // reply CSI row ; column R to CSI 6 n, while one is expected
  };
  Type type = Type::kKey;
  HostKey key;
  int value = 0;
  bool sixel = false;  // kDeviceAttributes: attribute 4 (sixel graphics) is listed
  int width = 0;       // kCellPixels, kAreaPixels
  int height = 0;
  int row = 0;         // kCursorPosition, 1-based
  int column = 0;
};

class KeyDecoder {
 public:
  // How long a lone ESC waits for the rest of a sequence before it counts as Esc.
  static constexpr std::chrono::milliseconds kEscTimeout{30};

  // With the kitty keyboard protocol on, Esc comes as a sequence and needs no timeout.
  void set_kitty_protocol(bool on) { kitty_ = on; }
  bool kitty_protocol() const { return kitty_; }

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
  // the time since the last byte reaches kEscTimeout.
  void elapse(std::chrono::milliseconds elapsed);
  // Whether bytes are held back waiting for more (the caller then waits at most
  // kEscTimeout before calling elapse).
  bool holding() const { return !held_.empty() || skip_ != Skip::kNone; }
  // How many bytes are held back; never more than kMaxSequence.
  std::size_t held_bytes() const { return held_.size(); }
  // Everything decoded so far, in order; the decoder forgets it.
  std::vector<DecodedInput> take();

  // The longest escape sequence or DCS or APC string kept whole. A longer sequence
  // is skipped to its final byte and dropped as one unknown key; a longer string is
  // skipped to its string terminator and gives nothing.
  static constexpr std::size_t kMaxSequence = 64;

  // What an overlong item is being skipped to.
  enum class Skip : std::uint8_t {
    kNone,
    kSequence,  // the final byte of a CSI or SS3 sequence
    kString,    // the ESC \ that ends a DCS or APC string
  };

 private:
  // Decodes the held bytes; with `timed_out` every partial sequence is resolved.
  void run(bool timed_out);
  // Decodes what the settings above decide at the start of `s`, a cursor position
  // report or a Latin-1 byte; the bytes used, 0 for none.
  std::size_t decode_by_setting(std::string_view s);

  bool kitty_ = false;
  bool latin1_ = false;
  bool cursor_report_ = false;
  std::string held_;
  Skip skip_ = Skip::kNone;                // inside an overlong item, dropping it
  std::chrono::milliseconds waited_{0};    // time passed since the last byte
  std::vector<DecodedInput> out_;
};

}  // namespace torgen
