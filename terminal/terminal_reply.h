// TerminalReply: what one of the terminal's replies to torgen's queries tells.
#pragma once

#include <cstdint>
#include <string>

namespace torgen {

// The `value` of a colour reply that tells the terminal's foreground (OSC 10) or
// background (OSC 11) rather than a palette colour.
inline constexpr int kForegroundColour = -10;
inline constexpr int kBackgroundColour = -11;

// A terminal's reply to one of torgen's queries. To add a kind: a value here, its
// form in parse_reply (terminal/reply_parser.cpp), and whoever asks for it reads it
// there; the key decoder only has to take the reply's sequence whole.
struct TerminalReply {
  enum class Kind : std::uint8_t {
    kKittyFlags,           // CSI ? flags u: the keyboard protocol is there; `value` = flags
    kDeviceAttributes,     // CSI ? class ; attr... c (primary): ends a round trip;
                           // `value` = class, `sixel`: attribute 4 is listed
    kSecondaryAttributes,  // CSI > type ; version ; rom c: `value` = type, `version`
    kCursorShape,          // DCS 1 $ r Ps SP q ST (DECRQSS for DECSCUSR): `value` = Ps (0..6)
    kGraphicsOk,           // APC G i=id ; OK ST (kitty graphics): `value` = the image id
    kCellPixels,           // CSI 6 ; height ; width t: the cell size in pixels
    kAreaPixels,           // CSI 4 ; height ; width t: the text area size in pixels
    kColour,               // OSC 4 ; index ; rgb:R/G/B (BEL or ST): `value` = index, `rgb`;
                           // OSC 10 / 11 ; rgb:R/G/B: `value` = kForegroundColour or
                           // kBackgroundColour
    kVersion,              // DCS > | name and version ST (XTVERSION): `text`
    kCursorPosition,       // CSI row ; column R to CSI 6 n, while one is expected: `row`, `column`
  };
  Kind kind = Kind::kDeviceAttributes;
  bool sixel = false;
  int value = 0;
  int version = 0;
  int width = 0;
  int height = 0;
  std::uint32_t rgb = 0;  // 0xRRGGBB
  std::string text;
  int row = 0;  // kCursorPosition, 1-based
  int column = 0;
};

}  // namespace torgen
