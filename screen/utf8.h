// Decoding UTF-8 one character at a time, for what is typed and what is read from a
// file: only well-formed characters (no overlong form, surrogate or code above
// U+10FFFF) are taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace torgen {

// One UTF-8 character: complete, partial (the text ends inside it, so more bytes may
// come) or invalid (`length` bytes to drop, the offending byte not among them).
struct Utf8 {
  enum class State : std::uint8_t { kOk, kPartial, kInvalid };
  State state;
  std::size_t length;
  char32_t ch;
};

// The character of the lead byte at `pos` (0x80 or above) and the bytes after it.
Utf8 decode_utf8(std::string_view s, std::size_t pos);

}  // namespace torgen
