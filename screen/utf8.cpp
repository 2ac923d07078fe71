// Decoding UTF-8 one character at a time.
#include "screen/utf8.h"

namespace torgen {

// Classifies the lead byte to get the sequence length and the allowed second-byte range, then
// folds in six bits per continuation byte; `pos` must lie inside `s`.
Utf8 decode_utf8(std::string_view s, std::size_t pos) {
  const auto byte_at = [&s](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t lead = byte_at(pos);
  std::size_t need = 0;
  std::uint8_t lo = 0x80;
  std::uint8_t hi = 0xBF;  // the range of the second byte
  char32_t ch = 0;
  // C0 and C1 are left out because they could only encode codes below 0x80.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    ch = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    ch = lead & 0x0Fu;
    if (lead == 0xE0) lo = 0xA0;  // no overlong forms
    if (lead == 0xED) hi = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    ch = lead & 0x07u;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return {Utf8::State::kInvalid, 1, 0};
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (pos + k >= s.size()) return {Utf8::State::kPartial, k, 0};
    const std::uint8_t b = byte_at(pos + k);
    const std::uint8_t min = k == 1 ? lo : std::uint8_t{0x80};
    const std::uint8_t max = k == 1 ? hi : std::uint8_t{0xBF};
    // Dropping just k bytes leaves the offending byte to be decoded next, as it may start a
    // character.
    if (b < min || b > max) return {Utf8::State::kInvalid, k, 0};
    // E2 82 AC gives 0x2, 0x82, then 0x20AC.
    ch = (ch << 6) | (b & 0x3Fu);
  }
  return {Utf8::State::kOk, need + 1, ch};
}

}  // namespace torgen
