// KeyDecoder: turns the bytes a terminal sends into keys, with no I/O of its own.
//
// It is fed bytes (feed) and elapsed time (elapse), and hands out the keys it decoded
// (take) and, kept aside and whole, the sequences of the terminal's replies to
// torgen's queries (take_replies), which it never reads itself.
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

class KeyDecoder {
 public:
  // How long a lone ESC waits for the rest of a sequence before it counts as Esc.
  static constexpr std::chrono::milliseconds kEscTimeout{30};
  // How long the start of a late reply waits for its rest after its last byte.
  static constexpr std::chrono::milliseconds kLateRest{1000};

  // With the kitty keyboard protocol on, Esc comes as a sequence and needs no timeout.
  void set_kitty_protocol(bool on) { kitty_ = on; }
  bool kitty_protocol() const { return kitty_; }

  // Queries have gone out, the last of them the primary device attributes request
  // (CSI c), whose reply comes after all the others. Until it comes, what may be the
  // start of a reply is held however long the pause after it (a reply split by a slow
  // link), and a DCS, APC or OSC string is taken whole to its terminator.
  void await_replies() { awaiting_ = true; }
  // Gives up waiting (a terminal that never answers); the device attributes reply
  // ends the wait by itself. A DCS, APC or OSC string not ended by then is dropped at
  // once, and the bytes after it are keys again; anything else held resolves at the
  // next elapse() once the time since the last byte reaches kEscTimeout.
  void stop_awaiting();
  bool awaiting_replies() const { return awaiting_; }
  // The secondary device attributes request (CSI > c) went out before the cursor
  // position request and the primary one: the first reply in the primary's form that
  // comes before the cursor report or a secondary reply answers it (some terminals
  // answer CSI > c so), and only the next one ends the wait.
  void expect_secondary_attributes(bool on) { secondary_due_ = on; }
  bool secondary_attributes_expected() const { return secondary_due_; }

  // The terminal's character set is Latin-1 (ISO 8859-1), one byte a character: each
  // byte 0x80..0xFF is taken as the Unicode character of its number, as if typed on a
  // UTF-8 terminal. Off (the default): text is UTF-8.
  void set_latin1(bool on) { latin1_ = on; }
  bool latin1() const { return latin1_; }

  // A cursor position report is awaited: the next CSI row ; column R is that reply,
  // not Shift/Alt/Ctrl+F3 of the same form. The expectation ends with the reply, or
  // with the device attributes reply that ends the wait (the terminal answers in
  // order, so a report asked for before it has come or never will).
  void expect_cursor_report(bool on) { cursor_report_ = on; }
  bool cursor_report_expected() const { return cursor_report_; }

  // Decodes these bytes, after whatever was held back from earlier calls.
  void feed(std::string_view bytes);
  // `elapsed` more has passed without new bytes (the calls add up until the next
  // byte): a held-back lone ESC (or ESC-prefixed partial sequence) is resolved once
  // the time since the last byte reaches kEscTimeout, unless replies are awaited. Once
  // the wait is over, a partial that can only be the start of a reply to torgen's
  // queries (a CSI with ? or >, a window report's CSI 4 or 6, APC G, DCS >, 1 or 0,
  // OSC 4, 10 or 11) is held for its rest instead, for up to kLateRest after its last byte,
  // while the bytes that follow keep to the form of such a reply (printable ASCII in a
  // string); then it is dropped, and a byte out of form is decoded afresh.
  void elapse(std::chrono::milliseconds elapsed);
  // Whether bytes are held back waiting for more.
  bool holding() const { return !held_.empty() || skip_ != Skip::kNone; }
  // Whether the held bytes resolve by time (the caller then waits at most
  // time_left() before calling elapse); false while they wait for an awaited reply's rest.
  bool timing() const { return holding() && !awaiting_; }
  // How long after the last byte the held bytes resolve, less what has elapsed.
  std::chrono::milliseconds time_left() const {
    const std::chrono::milliseconds limit = late_ ? kLateRest : kEscTimeout;
    return waited_ >= limit ? std::chrono::milliseconds{0} : limit - waited_;
  }
  // Forgets every key decoded and every byte held (typed ahead and discarded); the
  // settings and the replies awaited stay.
  void forget_input();
  // How many bytes are held back; never more than kMaxSequence.
  std::size_t held_bytes() const { return held_.size(); }
  // The keys decoded so far, in order; the decoder forgets them. The second form
  // swaps them into `into` (emptied first), so that two vectors take turns.
  std::vector<HostKey> take();
  void take(std::vector<HostKey>& into);
  bool has_keys() const { return !keys_.empty(); }
  // The terminal's replies taken so far, each its whole sequence (from its ESC to
  // its final byte or terminator; terminal/reply_parser.h reads them), in order; the
  // decoder forgets them.
  std::vector<std::string> take_replies();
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
  // Feeds bytes to a held late reply while they keep to its form; the bytes used.
  std::size_t feed_late(std::string_view bytes);
  // Whether a reply's sequence is one to hand out, noting what it ends.
  bool accept_reply(std::string_view sequence);

  bool kitty_ = false;
  bool awaiting_ = false;
  bool latin1_ = false;
  bool cursor_report_ = false;
  bool secondary_due_ = false;
  bool late_ = false;  // held_ starts a late reply: held for its rest (kLateRest)
  std::string held_;
  Skip skip_ = Skip::kNone;                // inside an overlong item, dropping it
  std::chrono::milliseconds waited_{0};    // time passed since the last byte
  std::vector<HostKey> keys_;
  std::vector<std::string> replies_;
};

}  // namespace torgen
