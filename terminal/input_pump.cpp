// The input pump of a TerminalConsole: the terminal read no further than the next
// key (or, in a line, the byte after it), the decoder fed and its keys passed through
// the watcher, the replies acted on, the signals' notes taken up, and the one sleep
// in poll on the input and the self-pipe, with a timeout only while something is
// incomplete.
//
// Bytes sent:
//   CSI 16 t CSI 14 t CSI c   after a resize whose window tells no pixel size: the
//                cell size again, whenever its reply comes
//   the renderer's image removal (terminal/renderer.h) before a change of pixels
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

#include "terminal/console_state.h"
#include "terminal/reply_parser.h"

namespace torgen {
namespace {

using std::chrono::milliseconds;

// How long after a round trip's queries their replies are still expected, so that
// a reply in pieces is put together however late its rest comes. A terminal that
// never answers the device attributes request holds a lone Esc that long.
constexpr milliseconds kReplyPatience{5000};
// A poll that took this long has slept: the input came while it waited.
constexpr std::chrono::microseconds kSleptAtLeast{50};

}  // namespace

void TerminalConsole::pump(Wait wait) { impl_->pump(wait); }

// Hands every decoded key to the watcher and queues those that pass; acts on the
// terminal's replies. Returns how many keys came.
int TerminalConsole::Impl::collect() {
  int keys_decoded = 0;
  if (decoder.has_keys()) {
    decoder.take(decoded);
    for (const HostKey& key : decoded) {
      ++keys_decoded;
      if (watcher.observe(key.watch)) keys.push_back(key.event);
    }
  }
  if (decoder.has_replies()) {
    for (const std::string& sequence : decoder.take_replies()) {
      if (const std::optional<TerminalReply> reply = parse_reply(sequence)) note_reply(*reply);
    }
  }
  return keys_decoded;
}

// The terminal's replies to the queries of a round trip: the start-up probe's, and
// the cell size asked again after a resize. The cursor shape reply describes the
// terminal before the first frame, whenever it arrives.
void TerminalConsole::Impl::note_reply(const TerminalReply& reply) {
  switch (reply.kind) {
    case TerminalReply::Kind::kKittyFlags:
      kitty_reply = true;
      break;
    case TerminalReply::Kind::kCursorShape:
      if (reply.value >= 0 && static_cast<std::size_t>(reply.value) < kLeaveScreen.size()) {
        g_shared.found_shape = reply.value;
      }
      break;
    case TerminalReply::Kind::kCursorPosition:
      probe.note(reply);
      use_character_set();
      break;
    case TerminalReply::Kind::kDeviceAttributes:
      attributes_reply = true;
      probe.note(reply);
      if (std::exchange(sizes_asked, false)) use_pixel_support(probe.decide(window));
      break;
    default:
      probe.note(reply);
      break;
  }
}

// Shows the graphics mode with `support` from the next frame on, complete, after the
// old images are taken off.
void TerminalConsole::Impl::use_pixel_support(const PixelSupport& support) {
  if (support == renderer.pixel_support()) return;
  const std::string removal = renderer.remove_images();
  if (!removal.empty() && out_console && !released) write_all(1, removal);
  renderer.set_pixel_support(support);
  g_shared.pixels = support.protocol;
  renderer.invalidate();
  clear_next = true;
}

// After a resize, the cell size again: from the window's pixel size where the
// terminal tells it, else asked (the reply decides, whenever it comes).
void TerminalConsole::Impl::reprobe_cell() {
  if (!in_console || !probe.pixel_capable()) return;
  probe.forget_sizes();
  if (window.x_pixels > 0 && window.y_pixels > 0) {
    use_pixel_support(probe.decide(window));
    return;
  }
  if (write_all(1, kCellQuery)) {
    sizes_asked = true;
    await_replies();
  }
}

// Queries have gone out: their replies are put together whole for a while.
void TerminalConsole::Impl::await_replies() {
  decoder.await_replies();
  replies_due = Clock::now() + kReplyPatience;
}

// Reads typed text and writes the picture in the character set the probe found.
// The report normally comes within the start-up round trip; one that comes late
// still switches, and the next frame redraws everything.
void TerminalConsole::Impl::use_character_set() {
  const bool latin1 = probe.latin1();
  decoder.set_latin1(latin1);
  g_shared.latin1 = latin1;
  if (renderer.latin1() != latin1) renderer.set_latin1(latin1);
}

// Reads what the input terminal is known to have, byte by byte and no further than
// the end of the next key: what is typed after it stays in the terminal, so that
// nothing torgen has read is lost at the hand-off and a special key takes effect in
// its place among the keys. True when bytes came. `ready`: a poll has just found the
// terminal readable (or hung up); how many bytes wait is asked once (unless the poll
// slept until the byte came: a typed key comes alone), and those bytes are read
// without a poll before each. `in_line`: a line is being typed, and after a sleep the
// byte after the key is read with it; when both come, how many more wait is asked
// once another key is wanted.
bool TerminalConsole::Impl::read_available(bool ready, bool in_line) {
  if (!in_console || input_gone) return false;
  std::size_t chunk = 1;
  if (ready && tty_waiting == 0) {
    int waiting = 0;
    if (std::exchange(slept, false)) {
      chunk = in_line ? 2 : 1;
      tty_waiting = chunk;
    } else {
      tty_waiting = ::ioctl(0, FIONREAD, &waiting) == 0 && waiting > 1 ? static_cast<std::size_t>(waiting) : 1;
    }
  } else if (tty_waiting == 0 && std::exchange(more_unknown, false)) {
    int waiting = 0;
    if (::ioctl(0, FIONREAD, &waiting) == 0 && waiting > 0) tty_waiting = static_cast<std::size_t>(waiting);
  }
  bool got = false;
  while (tty_waiting > 0) {
    char bytes[2] = {0, 0};
    const ssize_t n = ::read(0, bytes, std::min(tty_waiting, chunk));
    if (n > 0) {
      tty_waiting = chunk > 1 ? 0 : tty_waiting - 1;
      more_unknown = chunk > 1 && n == 2;
      chunk = 1;
      int keys_decoded = 0;
      for (ssize_t i = 0; i < n; ++i) {
        char byte = bytes[i];
        if (early_bytes > 0) {
          --early_bytes;
          if (!undo_early(byte)) continue;
        }
        decoder.feed(std::string_view(&byte, 1));
        last_feed = Clock::now();
        got = true;
        keys_decoded += collect();
      }
      if (keys_decoded > 0) break;
      continue;
    }
    tty_waiting = 0;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
    // End of input or an error on the terminal: it has hung up.
    input_gone = true;
    ::raise(SIGHUP);
    break;
  }
  return got;
}

// Resolves a held-back partial sequence once the ESC timeout has passed.
void TerminalConsole::Impl::resolve_timeout() {
  if (!decoder.holding()) return;
  const auto now = Clock::now();
  if (decoder.awaiting_replies()) {
    if (now < replies_due) return;
    decoder.stop_awaiting();  // the terminal never finished its replies
  }
  const auto elapsed = std::chrono::duration_cast<milliseconds>(now - last_feed);
  if (elapsed < decoder.time_left()) return;
  decoder.elapse(elapsed);
  collect();
  if (decoder.holding()) last_feed = now;  // wait a full timeout again, never spin
}

// Empties the self-pipe.
void TerminalConsole::Impl::drain_wake() {
  if (wake_read < 0 || !g_shared.woken.exchange(false)) return;
  char buffer[64];
  while (::read(wake_read, buffer, sizeof buffer) > 0) {
  }
}

// Acts on resizes and continues: size check, full redraw.
void TerminalConsole::Impl::handle_signals() {
  drain_wake();
  const bool continued = g_shared.continued.exchange(false);
  const bool resized = g_shared.resized.exchange(false);
  if (released || (!continued && !resized)) return;
  if (continued) early_bytes = 0;  // the stop dropped what was typed ahead
  if (continued && g_shared.termios_taken) ::tcsetattr(g_shared.tty_fd, TCSANOW, &g_shared.raw);
  if (!out_console) return;
  check_size();
  if (resized) reprobe_cell();
  renderer.invalidate();
  clear_next = true;
  notice_shown = false;
  present();
}

// Takes in what has arrived, never waiting; `input_ready` and `in_line` as for
// read_available. True when bytes came.
// The terminal is read only when no key is queued (so torgen holds at most the next
// key), or `even_with_keys` during a pause, which swallows every new key.
bool TerminalConsole::Impl::take_in(bool input_ready, bool even_with_keys, bool in_line) {
  handle_signals();
  const bool got = (keys.empty() || even_with_keys) && read_available(input_ready, in_line);
  resolve_timeout();
  return got;
}

// Sleeps until input, a signal or `timeout_ms` (-1: no timeout); true when the
// input terminal is readable or has hung up.
bool TerminalConsole::Impl::sleep_for_input(int timeout_ms) {
  pollfd fds[2] = {{wake_read, POLLIN, 0}, {in_console && !input_gone ? 0 : -1, POLLIN, 0}};
  const auto before = Clock::now();
  const bool ready = ::poll(fds, 2, timeout_ms) > 0 && fds[1].revents != 0;
  slept = Clock::now() - before >= kSleptAtLeast;
  return ready;
}

// How long a wait may sleep: without end, unless something is incomplete: a
// partial sequence resolves after the ESC timeout, and bytes held for a reply's rest
// once the terminal's time to reply is over.
int TerminalConsole::Impl::wait_timeout() const {
  if (!decoder.holding()) return -1;
  const auto now = Clock::now();
  const auto until = decoder.awaiting_replies() ? replies_due : last_feed + decoder.time_left();
  const auto left = std::chrono::duration_cast<milliseconds>(until - now) + milliseconds(1);
  return static_cast<int>(std::max<milliseconds::rep>(left.count(), 1));
}

// Takes in what is known to have arrived; for a brief wait with nothing queued,
// presents and sleeps until input or a signal, or until an incomplete sequence's
// time is up. The input is never polled without waiting: after a key, the next
// system call is the sleeping poll, which answers at once when more bytes are there.
void TerminalConsole::Impl::pump(Wait wait) {
  const bool pausing = wait == Wait::kForInput;
  const bool in_line = wait == Wait::kInLine;
  // Bytes that came now (the rest of a line's burst) may have been a special key: the
  // caller looks at the watcher before anything sleeps.
  const bool got = take_in(false, pausing);
  if (wait == Wait::kNo || (wait != Wait::kForInput && (!keys.empty() || got))) return;
  present();
  flush_plain();
  take_in(sleep_for_input(wait_timeout()), pausing, in_line);
}

bool TerminalConsole::key_waiting() {
  impl_->pump(Wait::kNo);
  return !impl_->keys.empty();
}

std::optional<KeyEvent> TerminalConsole::take_key(Wait wait) {
  impl_->pump(wait);
  if (impl_->keys.empty()) return std::nullopt;
  const KeyEvent key = impl_->keys.front();
  impl_->keys.pop_front();
  return key;
}

void TerminalConsole::discard_typeahead() {
  Impl& impl = *impl_;
  impl.keys.clear();
  impl.decoder.forget_input();
  impl.early_bytes = 0;
  impl.tty_waiting = 0;
  impl.more_unknown = false;
  if (impl.in_console) ::tcflush(0, TCIFLUSH);
}

}  // namespace torgen
