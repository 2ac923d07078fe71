// Fuzz target: the key decoder on arbitrary bytes, split at arbitrary points and
// interleaved with elapsed time. It must never crash, never hold more than a bounded
// sequence, never hand out an impossible key, and hold nothing once the Esc timeout
// has passed and then the time a late reply's start waits for its rest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "keyboard/key_decoder.h"

namespace {

// Checks one decoded key.
void check(const torgen::HostKey& key) {
  const torgen::KeyEvent& event = key.event;
  if (event.kind == torgen::KeyEvent::Kind::kCharacter && (event.code == 0 || event.code == 253)) std::abort();
  if (event.kind == torgen::KeyEvent::Kind::kExtended && event.code == 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  torgen::KeyDecoder decoder;
  std::size_t at = 0;
  while (at < size) {
    // The first byte of each piece says how it is fed: its length, the time that
    // passes after it, and whether the keyboard protocol is on.
    const std::uint8_t control = data[at++];
    decoder.set_kitty_protocol((control & 0x80) != 0);
    const std::size_t length = std::min<std::size_t>(control & 0x1F, size - at);
    decoder.feed(std::string_view(reinterpret_cast<const char*>(data + at), length));
    at += length;
    if ((control & 0x60) != 0) decoder.elapse(std::chrono::milliseconds((control & 0x60) >> 3));
    if (decoder.held_bytes() > torgen::KeyDecoder::kMaxSequence) std::abort();
    for (const auto& key : decoder.take()) check(key);
    decoder.take_replies();
  }
  decoder.elapse(torgen::KeyDecoder::kEscTimeout);
  decoder.elapse(torgen::KeyDecoder::kLateRest);
  for (const auto& key : decoder.take()) check(key);
  if (decoder.holding()) std::abort();
  return 0;
}
