// Terminal bytes made readable for a report: "\e" for ESC, "\xNN" for the other control
// bytes and every byte from 0x7F on, the rest as they are.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace torgen::test {

// Appends `byte` to `out`, escaped.
inline void append_escaped(std::string& out, char byte) {
  const auto c = static_cast<unsigned char>(byte);
  if (c == 0x1b) {
    out += "\\e";
  } else if (c < 0x20 || c >= 0x7f) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", c);
    out += hex;
  } else {
    out += byte;
  }
}

// `bytes`, escaped.
inline std::string escaped(std::string_view bytes) {
  std::string out;
  for (const char byte : bytes) append_escaped(out, byte);
  return out;
}

}  // namespace torgen::test
