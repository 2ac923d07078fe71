// The start-up query of a TerminalConsole: one round trip of queries, ended by the
// primary device attributes request, whose replies decide the keyboard protocol, the
// cursor shape to give back, the pixels and the character set; and the keys typed
// before the start, which are decoded once the character set is known.
//
// Bytes sent:
//   the graphics queries of terminal/probe.h (kitty graphics, cell and text area
//                size, colour 7, XTVERSION, secondary device attributes)
//   the character set query of terminal/probe.h (é, then CSI 6 n: where the cursor went)
//   CSI ? u      ask for the keyboard protocol's flags (reply CSI ? flags u)
//   DCS $ q SP q ST  DECRQSS: ask for the cursor shape (reply DCS 1 $ r Ps SP q ST)
//   CSI c        primary device attributes; every terminal answers, which ends the query
//                (its attribute 4: sixel)
//   CSI > 1 u    push keyboard protocol flags 1 (disambiguate escape codes), where
//                the terminal answered CSI ? u
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "terminal/console_state.h"

namespace torgen {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kQueryWait{300};  // longest wait for the device attributes reply
constexpr std::string_view kQueryKeyboard = "\x1b[?u\x1bP$q q\x1b\\\x1b[c";

}  // namespace

// Reads the bytes typed before the start (all of them are there already), with the
// normal mode's Enter and end-of-file mark undone, so that they are decoded in the
// character set the terminal turns out to have.
std::string TerminalConsole::Impl::take_early_bytes() {
  std::string bytes;
  char buffer[256];
  while (early_bytes > 0) {
    const ssize_t n = ::read(0, buffer, std::min(early_bytes, sizeof buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a hang-up: the next read finds it
    for (ssize_t i = 0; i < n; ++i) {
      char byte = buffer[i];
      if (undo_early(byte)) bytes += byte;
    }
    early_bytes -= static_cast<std::size_t>(n);
  }
  early_bytes = 0;
  return bytes;
}

// Decodes the keys typed before the start as a whole (a partial sequence at their end
// is what it is alone) and puts them first, before any key typed while the terminal
// answered.
void TerminalConsole::Impl::decode_early_bytes(std::string_view bytes) {
  if (bytes.empty()) return;
  KeyDecoder early;
  early.set_latin1(decoder.latin1());
  early.feed(bytes);
  early.elapse(KeyDecoder::kEscTimeout);
  std::deque<KeyEvent> typed;
  for (const HostKey& key : early.take()) {
    if (watcher.observe(key.watch)) typed.push_back(key.event);
  }
  keys.insert(keys.begin(), typed.begin(), typed.end());
}

// Asks the terminal whether it has the kitty keyboard protocol, which cursor shape
// it shows and how it can show pixels; the device attributes reply that every
// terminal sends ends the wait. Keys typed meanwhile are kept; those typed before
// the start are decoded once the character set is known.
void TerminalConsole::Impl::query_terminal() {
  const std::string early = take_early_bytes();
  // In the order of the queries: the secondary attributes, the cursor position, the
  // primary attributes last.
  decoder.expect_secondary_attributes(true);
  decoder.expect_cursor_report(true);
  if (!write_frame(std::string(kProbeQueries) + std::string(kEncodingQuery) + std::string(kQueryKeyboard))) {
    decoder.expect_secondary_attributes(false);
    decoder.expect_cursor_report(false);
    decode_early_bytes(early);
    return;
  }
  await_replies();
  const auto deadline = Clock::now() + kQueryWait;
  while (!attributes_reply && !input_gone) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd pf{0, POLLIN, 0};
    const int ready = tty_waiting > 0 ? 1 : ::poll(&pf, 1, static_cast<int>(left.count()) + 1);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) read_available(true);
  }
  if (kitty_reply) {
    g_shared.kitty_wanted = true;
    g_shared.kitty_pushed = true;
    write_all(1, kPushKitty);
    decoder.set_kitty_protocol(true);
  }
  const PixelSupport support = probe.decide(window);
  g_shared.pixels = support.protocol;
  renderer.set_pixel_support(support);
  decode_early_bytes(early);
}

}  // namespace torgen
