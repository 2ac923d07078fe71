// Fuzz target: the start-up round trip's replies mixed with typed keys, in every
// split and with late arrival. The input chooses a sequence of typed keys and replies
// (well-formed ones, and DCS, APC and OSC strings with arbitrary bytes inside), the
// points where the replies are cut, and the pauses between the pieces (0 to 255 ms,
// far past the Esc timeout). The terminal sends its replies in order: perhaps the
// answer to the secondary attributes request in the primary's form, before the cursor
// report; the device attributes reply last. The wait may instead end by its time-out,
// and a string may be cut for good just before its end (the terminal never finishes
// it). After the wait come late replies, cut anywhere after their first three bytes,
// each piece within KeyDecoder::kLateRest of the last. A key is typed whole, a human's
// pause after it. However the bytes come, the decoder must give exactly the typed
// keys, as each gives alone: no reply byte ever becomes a key, and no key is lost.
//
// Keys that begin with [, ], P or _ are left out: after an Esc held for a reply's rest
// they continue the reply (the decoder's one ambiguity while replies are awaited).
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "keyboard/key_decoder.h"

namespace {

using std::chrono::milliseconds;
using torgen::HostKey;
using torgen::KeyDecoder;

constexpr std::array<std::string_view, 20> kKeys = {
    "a", "Z", "1", " ", "\r", "\x7f", "\t", "\x01", "\x1b", "\x1b[A", "\x1b[1;5D", "\x1bOP", "\x1b[15~",
    "\xc3\xa9", "\xe2\x94\x80", "\x1bx", "\x1b[97;5u", "\x1b[27u", "\x1b[57362;5u", "\x00"};

constexpr std::array<std::string_view, 12> kReplies = {
    "\x1b_Gi=1;OK\x1b\\",        "\x1b[6;20;10t",        "\x1b[4;500;800t",
    "\x1b]4;7;rgb:baba/c2c2/dede\x1b\\", "\x1b]4;7;rgb:ff/ff/ff\x07", "\x1bP>|XTerm(379)\x1b\\",
    "\x1bP1$r2 q\x1b\\",          "\x1b[?1u",             "\x1b[>41;379;0c",
    "\x1b_Gi=1;ENOENT:no\x1b\\", "\x1b[8;25;80t",        "\x1b[?2026;2$y"};

constexpr std::string_view kDeviceAttributes = "\x1b[?62;4;22c";

// Reads the fuzzer's bytes one at a time; zeros once they run out.
struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool more() const { return at < size; }
  std::uint8_t next() { return at < size ? data[at++] : 0; }
};

// The keys `bytes` gives when typed alone.
std::vector<HostKey> alone(std::string_view bytes) {
  KeyDecoder decoder;
  decoder.feed(bytes);
  decoder.elapse(KeyDecoder::kEscTimeout);
  return decoder.take();
}

// A string whose inside is arbitrary bytes (any but its terminators).
std::string malformed(Reader& in) {
  const std::uint8_t kind = in.next() % 3;
  const std::size_t length = in.next() % 100;
  std::string s = kind == 0 ? "\x1b_G" : kind == 1 ? "\x1bP" : "\x1b]4;7;";
  for (std::size_t i = 0; i < length; ++i) {
    const auto b = static_cast<char>(in.next());
    if (b == '\x1b' || (kind == 2 && b == '\x07')) continue;
    s += b;
  }
  s += kind == 2 ? "\x07" : "\x1b\\";
  return s;
}

struct Feeder {
  KeyDecoder decoder;
  std::vector<HostKey> got;
  void feed(std::string_view bytes) {
    decoder.feed(bytes);
    check();
  }
  void pause(int ms) {
    decoder.elapse(milliseconds(ms));
    check();
  }
  void check() {
    if (decoder.held_bytes() > KeyDecoder::kMaxSequence) std::abort();
    for (const HostKey& k : decoder.take()) got.push_back(k);
    decoder.take_replies();
  }
};

// Sends a reply in pieces cut where the input says, with pauses between them; the
// first piece at least `first` bytes long.
void send_reply(Feeder& f, Reader& in, std::string_view reply, std::size_t first = 1) {
  bool start = true;
  while (!reply.empty()) {
    std::size_t piece = 1 + in.next() % reply.size();
    if (start) piece = std::min(std::max(piece, first), reply.size());
    start = false;
    f.feed(reply.substr(0, piece));
    reply.remove_prefix(piece);
    if (!reply.empty()) f.pause(in.next());
  }
}

// The first `n` bytes of a string reply, at least its introducer and one more, never
// its terminator: a string the terminal never finishes.
std::string cut_string(Reader& in, const std::string& whole) {
  const std::size_t ends = whole.back() == '\x07' ? 1 : 2;
  if (whole.size() < ends + 3) return "\x1b_Gi=1;O";  // nothing inside to cut
  const std::size_t room = whole.size() - ends - 2;
  return whole.substr(0, 3 + in.next() % room);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  Feeder f;
  f.decoder.await_replies();
  f.decoder.expect_secondary_attributes(true);
  std::vector<HostKey> want;
  bool attributes_sent = false;
  // Ends the wait: the device attributes reply, or (`timed_out`) its time-out.
  const auto end_wait = [&](bool timed_out) {
    attributes_sent = true;
    if (timed_out) {
      f.decoder.stop_awaiting();
    } else {
      // The secondary request is answered before the primary one, in its own form
      // where it was not answered in the primary's.
      if (f.decoder.secondary_attributes_expected()) send_reply(f, in, kReplies[8]);
      send_reply(f, in, kDeviceAttributes);
    }
    f.pause(in.next());
  };
  while (in.more()) {
    const std::uint8_t op = in.next();
    switch (op % 6) {
      case 0: {  // a typed key, and a human's pause after it (30 ms or more)
        const std::string_view key = kKeys[in.next() % kKeys.size()];
        const std::vector<HostKey> keys = alone(std::string(key));
        want.insert(want.end(), keys.begin(), keys.end());
        f.feed(std::string(key));
        f.pause(30 + in.next());
        break;
      }
      case 1:  // a well-formed reply, then a pause of 0 to 255 ms
      case 2: {  // a malformed string
        if (attributes_sent) {  // a late reply, cut after its first three bytes
          const std::string_view reply = kReplies[in.next() % 9];
          send_reply(f, in, reply, 3);
          f.pause(30 + in.next());
          break;
        }
        send_reply(f, in, op % 6 == 1 ? std::string(kReplies[in.next() % kReplies.size()]) : malformed(in));
        f.pause(in.next());
        break;
      }
      case 3:  // the device attributes reply, or the wait's time-out: the end of the wait
        if (!attributes_sent) end_wait(in.next() % 4 == 0);
        break;
      case 4:  // the secondary attributes request answered in the primary's form
        if (attributes_sent || !f.decoder.secondary_attributes_expected()) break;
        send_reply(f, in, kDeviceAttributes);
        f.pause(in.next());
        if (!f.decoder.awaiting_replies()) std::abort();  // that answer ends nothing
        break;
      case 5: {  // a string the terminal never ends, then the end of the wait
        if (attributes_sent) break;
        const std::string whole = in.next() % 2 == 0 ? std::string(kReplies[0]) : malformed(in);
        send_reply(f, in, cut_string(in, whole));
        f.pause(in.next());
        end_wait(in.next() % 2 == 0);
        break;
      }
    }
  }
  if (!attributes_sent) end_wait(false);
  if (f.decoder.awaiting_replies()) std::abort();  // the device attributes end the wait
  f.pause(static_cast<int>(KeyDecoder::kLateRest.count()));
  if (f.decoder.holding()) std::abort();
  if (f.got != want) std::abort();
  return 0;
}
