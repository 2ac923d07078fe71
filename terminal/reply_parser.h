// parse_reply: the terminal's replies to torgen's queries, read from the whole
// sequences that the key decoder takes aside (KeyDecoder::take_replies).
#pragma once

#include <optional>
#include <string_view>

#include "terminal/terminal_reply.h"

namespace torgen {

// What the reply `sequence` tells (from its ESC to its final byte or terminator):
// CSI ? flags u, CSI ? ... c, CSI > ... c, CSI 4|6 ; h ; w t, CSI row ; column R,
// DCS 1 $ r Ps SP q ST, DCS > | text ST, APC G ... i=id ... ; OK ST and
// OSC 4 ; n ; rgb:R/G/B, OSC 10 ; rgb:R/G/B and OSC 11 ; rgb:R/G/B (BEL or ST);
// nothing for any other sequence.
std::optional<TerminalReply> parse_reply(std::string_view sequence);

}  // namespace torgen
