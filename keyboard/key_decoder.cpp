// KeyDecoder: the bytes of a terminal's keyboard turned into PC keys, and the
// terminal's replies taken whole and kept aside. The forms it reads (text, control
// bytes, ESC, CSI and SS3 keys, the kitty keyboard protocol, the replies, and what
// happens to unknown, overlong, split and late sequences) are listed in docs/keys.md,
// "How the key decoder reads the terminal".
#include "keyboard/key_decoder.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "keyboard/pc_keys.h"
#include "screen/utf8.h"

namespace torgen {

namespace {

constexpr std::uint8_t kEscByte = 0x1B;

// What one item of input is: a key, a terminal's reply (its whole sequence), or
// nothing at all.
struct Item {
  enum class Kind : std::uint8_t { kNothing, kKey, kReply };
  Kind kind = Kind::kNothing;
  HostKey key;
  std::string reply;
};

Item key_input(const HostKey& key) {
  Item d;
  d.kind = Item::Kind::kKey;
  d.key = key;
  return d;
}

Item reply_input(std::string_view sequence) {
  Item d;
  d.kind = Item::Kind::kReply;
  d.reply = sequence;
  return d;
}

Item nothing() { return {}; }

// An unknown or broken sequence: a key press the program never sees.
Item dropped_input(bool alt = false) { return key_input(dropped_key(alt)); }

// A complete CSI sequence: `body` is everything between CSI and the final byte,
// `sequence` all of it. With a private marker (?, >, <, =), and ending in t with
// numbers (a window report: no key ends so), it is the terminal's: a reply, never a
// key.
Item decode_csi(std::string_view sequence, std::string_view body, char final, bool alt) {
  const bool marked = !body.empty() && body[0] >= '<' && body[0] <= '?';
  const bool numeric =
      std::all_of(body.begin(), body.end(), [](char c) { return (c >= '0' && c <= '9') || c == ';' || c == ':'; });
  if (marked || (final == 't' && numeric)) return reply_input(sequence);
  return key_input(csi_key(body, final, alt));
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

// CSI ... from `start` (just after ESC [, or ESC ESC [ for Alt).
Step parse_csi(std::string_view s, std::size_t start, bool final, bool alt) {
  std::size_t i = start;
  if (i < s.size() && s[i] == '[') {  // Linux console: F1..F5 as ESC [ [ A..E
    if (i + 1 >= s.size()) return final ? done(s.size(), dropped_input(alt)) : partial();
    const std::uint8_t f = byte_at(s, i + 1);
    if (f >= 'A' && f <= 'E') return done(i + 2, key_input(linux_function_key(f - 'A', alt)));
    return done(f >= 0x40 && f <= 0x7E ? i + 2 : i + 1, dropped_input(alt));
  }
  const bool priv = i < s.size() && byte_at(s, i) >= '<' && byte_at(s, i) <= '?';
  for (; i < s.size(); ++i) {
    const std::uint8_t c = byte_at(s, i);
    const bool rxvt_final = c == '$' && !priv;
    if ((c >= 0x40 && c <= 0x7E) || rxvt_final) {
      return done(i + 1, decode_csi(s.substr(0, i + 1), s.substr(start, i - start), static_cast<char>(c), alt));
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
    if (c >= 0x40 && c <= 0x7E) return done(i + 1, key_input(ss3_key(s.substr(start, i - start), static_cast<char>(c), alt)));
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

// ESC P, ESC _ or ESC ] that starts no string: Alt+Shift+P, Alt+_ or Alt+].
Item string_introducer_key(char introducer) {
  Mods m;
  m.alt = true;
  m.shift = introducer == 'P';
  return key_input(text_key(static_cast<char32_t>(introducer), 0, m));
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
      if (s[i + 1] == '\\') return done(i + 2, reply_input(s.substr(0, i + 2)));
      // Cut short by another sequence; right after the introducer, that was a key.
      return i == start ? done(start, string_introducer_key(introducer)) : done(i, nothing());
    }
    if (osc && c == 0x07) return done(i + 1, reply_input(s.substr(0, i + 1)));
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

// How far `s` (from its ESC) keeps to the form of a reply to one of torgen's queries.
enum class Shape : std::uint8_t { kPrefix, kComplete, kBroken };

Shape late_shape(std::string_view s) {
  if (s.size() < 2) return Shape::kPrefix;
  const char introducer = s[1];
  if (introducer == '[') {
    std::size_t i = 2;
    const bool marked = i < s.size() && (s[i] == '?' || s[i] == '>');
    if (marked) ++i;
    const std::size_t params = i;
    for (; i < s.size(); ++i) {
      const std::uint8_t c = byte_at(s, i);
      if (c >= 0x40 && c <= 0x7E) {
        // The final bytes of the replies (and of PgUp and PgDn, whose CSI 5 and 6 a
        // window report shares): any other ends no reply.
        const bool reply_final = marked ? (c == 'c' || c == 'u') : (c == 't' || c == '~');
        return reply_final && i + 1 == s.size() ? Shape::kComplete : Shape::kBroken;
      }
      if (!((c >= '0' && c <= '9') || c == ';' || c == ':')) return Shape::kBroken;
    }
    // A window report starts CSI 4 ; or CSI 6 ; (as does no key but PgUp/PgDn's ~).
    if (marked || s.size() == params) return Shape::kPrefix;
    const std::string_view first = s.substr(params, 2);
    return (first[0] == '4' || first[0] == '6') && (first.size() == 1 || first[1] == ';') ? Shape::kPrefix
                                                                                           : Shape::kBroken;
  }
  constexpr std::string_view kStarts[] = {"_G", "P>", "P1", "P0", "]4", "]1"};
  const std::string_view start = s.substr(1, 2);
  bool known = start.size() < 2 && (introducer == '_' || introducer == 'P' || introducer == ']');
  for (const std::string_view k : kStarts) known = known || start == k;
  if (!known) return Shape::kBroken;
  for (std::size_t i = 2; i < s.size(); ++i) {
    const std::uint8_t c = byte_at(s, i);
    if (c == kEscByte) {
      if (i + 1 == s.size()) return Shape::kPrefix;
      return s[i + 1] == '\\' && i + 2 == s.size() ? Shape::kComplete : Shape::kBroken;
    }
    if (c == 0x07 && introducer == ']') return i + 1 == s.size() ? Shape::kComplete : Shape::kBroken;
    if (c < 0x20 || c > 0x7E) return Shape::kBroken;
  }
  return Shape::kPrefix;
}

}  // namespace

void KeyDecoder::stop_awaiting() {
  awaiting_ = false;
  cursor_report_ = false;  // given up with the rest: Shift+F3 and Alt+F3 are keys again
  secondary_due_ = false;
  // A string not ended by now never will be: dropped, so that what comes is keys.
  const bool string_held = held_.size() >= 2 && byte_at(held_, 0) == kEscByte &&
                           (held_[1] == 'P' || held_[1] == '_' || held_[1] == ']');
  if (string_held || skip_ == Skip::kString || skip_ == Skip::kOsc) {
    held_.clear();
    skip_ = Skip::kNone;
    waited_ = std::chrono::milliseconds{0};
  }
}

void KeyDecoder::forget_input() {
  keys_.clear();
  held_.clear();
  skip_ = Skip::kNone;
  late_ = false;
  waited_ = std::chrono::milliseconds{0};
}

namespace {

// Whether `sequence` is CSI `marker` digits-and-semicolons c: a device attributes
// reply, primary (?) or secondary (>), by its form alone.
bool is_attributes(std::string_view sequence, char marker) {
  if (sequence.size() < 5 || sequence.substr(0, 3) != std::string{'\x1b', '[', marker} || sequence.back() != 'c') {
    return false;
  }
  const std::string_view params = sequence.substr(3, sequence.size() - 4);
  return std::all_of(params.begin(), params.end(), [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
}

}  // namespace

bool KeyDecoder::accept_reply(std::string_view sequence) {
  if (is_attributes(sequence, '?')) {
    // The secondary request's answer in the primary's form: it ends nothing.
    if (std::exchange(secondary_due_, false)) return false;
    // The primary device attributes reply comes last of a round trip's replies: a
    // report asked for before it has come, or never will.
    awaiting_ = cursor_report_ = false;
  } else if (is_attributes(sequence, '>')) {
    secondary_due_ = false;
  }
  return true;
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
      replies_.emplace_back(s.substr(0, i));
      cursor_report_ = false;
      secondary_due_ = false;  // asked for before the report: answered, or never will be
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

std::size_t KeyDecoder::feed_late(std::string_view bytes) {
  std::size_t used = 0;
  while (late_ && used < bytes.size()) {
    held_ += bytes[used];
    switch (late_shape(held_)) {
      case Shape::kPrefix:
        ++used;
        if (held_.size() > kMaxSequence) {  // too long for a reply: dropped
          held_.clear();
          late_ = false;
        }
        break;
      case Shape::kComplete: {
        ++used;
        late_ = false;
        std::string whole;
        whole.swap(held_);
        decode(whole, false);
        break;
      }
      case Shape::kBroken:  // not the rest of a reply: dropped, the byte decoded afresh
        held_.clear();
        late_ = false;
        break;
    }
  }
  return used;
}

void KeyDecoder::feed(std::string_view bytes) {
  if (bytes.empty()) return;
  if (late_) {
    waited_ = std::chrono::milliseconds{0};
    bytes.remove_prefix(feed_late(bytes));
    if (bytes.empty()) return;
  }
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
  if (late_) {
    if (waited_ < kLateRest) return;
    held_.clear();  // the rest of the reply never came
    late_ = false;
    waited_ = std::chrono::milliseconds{0};
    return;
  }
  if (waited_ < kEscTimeout) return;
  if (skip_ == Skip::kNone && held_.size() >= 3 && late_shape(held_) == Shape::kPrefix) {
    late_ = true;  // a reply in pieces after the wait: held for its rest
    return;
  }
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

std::vector<std::string> KeyDecoder::take_replies() {
  std::vector<std::string> out;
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
      } else if (step.out.kind == Item::Kind::kReply && accept_reply(step.out.reply)) {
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
