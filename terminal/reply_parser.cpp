// The forms of the terminal's replies (terminal/reply_parser.h); the numbers in them
// saturate, so no reply overflows.
#include "terminal/reply_parser.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace torgen {
namespace {

using Kind = TerminalReply::Kind;

// A decimal number of at most `limit` (saturating); false for anything but digits.
bool parse_number(std::string_view digits, int limit, int& value) {
  value = 0;
  if (digits.empty()) return false;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    value = std::min(value * 10 + (c - '0'), limit);
  }
  return true;
}

// The ';'-separated fields of CSI parameters, the first ':' part of each (0 where a
// field is empty); false for bytes other than digits, ';' and ':'.
struct Fields {
  static constexpr std::size_t kMax = 4;
  std::array<int, kMax> value{};
  std::size_t count = 0;
  int at(std::size_t i) const { return i < count && i < kMax ? value[i] : 0; }
};

bool parse_fields(std::string_view text, Fields& f) {
  f.count = text.empty() ? 0 : 1;
  bool sub = false;
  for (const char c : text) {
    if (c == ';') {
      ++f.count;
      sub = false;
    } else if (c == ':') {
      sub = true;
    } else if (c >= '0' && c <= '9') {
      if (!sub && f.count <= Fields::kMax) {
        int& v = f.value[f.count - 1];
        v = std::min(v * 10 + (c - '0'), 10'000'000);
      }
    } else {
      return false;
    }
  }
  return true;
}

// Whether one of the ';'-separated fields after the first of `body` is `attribute`.
bool has_attribute(std::string_view body, std::string_view attribute) {
  std::size_t at = body.find(';');
  while (at != std::string_view::npos) {
    const std::size_t next = body.find(';', at + 1);
    const std::string_view field =
        body.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1);
    if (field == attribute) return true;
    at = next;
  }
  return false;
}

TerminalReply reply_of(Kind kind, int value = 0) {
  TerminalReply r;
  r.kind = kind;
  r.value = value;
  return r;
}

// CSI ... final: `body` is everything between CSI and the final byte.
std::optional<TerminalReply> parse_csi(std::string_view body, char final) {
  char marker = 0;
  if (!body.empty() && (body[0] == '?' || body[0] == '>')) {
    marker = body[0];
    body.remove_prefix(1);
  }
  Fields f;
  if (!parse_fields(body, f)) return std::nullopt;
  if (marker == '?' && final == 'u') return reply_of(Kind::kKittyFlags, f.at(0));
  if (marker == '?' && final == 'c') {
    TerminalReply r = reply_of(Kind::kDeviceAttributes, f.at(0));
    r.sixel = has_attribute(body, "4");
    return r;
  }
  if (marker == '>' && final == 'c') {
    TerminalReply r = reply_of(Kind::kSecondaryAttributes, f.at(0));
    r.version = f.at(1);
    return r;
  }
  if (marker != 0) return std::nullopt;
  if (final == 't' && f.count == 3 && (f.at(0) == 4 || f.at(0) == 6)) {
    TerminalReply r = reply_of(f.at(0) == 6 ? Kind::kCellPixels : Kind::kAreaPixels);
    r.height = f.at(1);
    r.width = f.at(2);
    return r;
  }
  if (final == 'R') {  // CSI row ; column R, each of one to five digits
    const std::size_t semi = body.find(';');
    int row = 0;
    int column = 0;
    if (semi == std::string_view::npos || semi > 5 || body.size() - semi - 1 > 5 ||
        !parse_number(body.substr(0, semi), 99'999, row) || !parse_number(body.substr(semi + 1), 99'999, column)) {
      return std::nullopt;
    }
    TerminalReply r = reply_of(Kind::kCursorPosition);
    r.row = row;
    r.column = column;
    return r;
  }
  return std::nullopt;
}

// DCS: a valid DECRQSS reply for DECSCUSR, "1$r" Ps " q", or an XTVERSION reply, ">|" text.
std::optional<TerminalReply> parse_dcs(std::string_view body) {
  constexpr std::string_view kVersion = ">|";
  if (body.substr(0, kVersion.size()) == kVersion) {
    TerminalReply r = reply_of(Kind::kVersion);
    r.text = body.substr(kVersion.size());
    return r;
  }
  constexpr std::string_view kValid = "1$r";
  constexpr std::string_view kDecscusr = " q";
  if (body.size() <= kValid.size() + kDecscusr.size() || body.substr(0, kValid.size()) != kValid ||
      body.substr(body.size() - kDecscusr.size()) != kDecscusr) {
    return std::nullopt;
  }
  int value = 0;
  if (!parse_number(body.substr(kValid.size(), body.size() - kValid.size() - kDecscusr.size()), 100, value) ||
      value > 6) {
    return std::nullopt;
  }
  return reply_of(Kind::kCursorShape, value);
}

// APC: only a kitty graphics reply "G" keys ";OK" with an image id "i=n" among the keys.
std::optional<TerminalReply> parse_apc(std::string_view body) {
  constexpr std::string_view kOk = ";OK";
  if (body.size() <= 1 + kOk.size() || body[0] != 'G' || body.substr(body.size() - kOk.size()) != kOk) {
    return std::nullopt;
  }
  const std::string_view keys = body.substr(1, body.size() - 1 - kOk.size());
  for (std::size_t at = 0; at < keys.size();) {
    const std::size_t comma = std::min(keys.find(',', at), keys.size());
    const std::string_view key = keys.substr(at, comma - at);
    if (key.size() > 2 && key.substr(0, 2) == "i=") {
      int value = 0;
      if (!parse_number(key.substr(2), 1'000'000, value)) return std::nullopt;
      return reply_of(Kind::kGraphicsOk, value);
    }
    at = comma + 1;
  }
  return std::nullopt;
}

// One colour component of an X colour string: 1 to 4 hex digits, scaled to 0..255.
bool parse_component(std::string_view hex, std::uint32_t& out) {
  if (hex.empty() || hex.size() > 4) return false;
  std::uint32_t value = 0;
  for (const char c : hex) {
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    value = value * 16 + digit;
  }
  const std::uint32_t max = (1u << (4 * hex.size())) - 1;
  out = (value * 255 + max / 2) / max;
  return true;
}

// OSC: only a colour reply: "4;" index ";rgb:" R "/" G "/" B, or "10;rgb:" or
// "11;rgb:" and the same (the foreground's and the background's colours).
std::optional<TerminalReply> parse_osc(std::string_view body) {
  constexpr std::string_view kPalette = "4;";
  constexpr std::string_view kRgb = ";rgb:";
  int index = 0;
  std::size_t rgb_at = body.find(kRgb);
  if (rgb_at != std::string_view::npos && (body.substr(0, rgb_at) == "10" || body.substr(0, rgb_at) == "11")) {
    index = body[1] == '0' ? kForegroundColour : kBackgroundColour;
  } else {
    if (body.substr(0, kPalette.size()) != kPalette) return std::nullopt;
    body.remove_prefix(kPalette.size());
    rgb_at = body.find(kRgb);
    if (rgb_at == std::string_view::npos || !parse_number(body.substr(0, rgb_at), 1000, index)) return std::nullopt;
  }
  std::string_view digits = body.substr(rgb_at + kRgb.size());
  std::uint32_t rgb = 0;
  for (int component = 0; component < 3; ++component) {
    const std::size_t slash = component < 2 ? digits.find('/') : digits.size();
    if (slash == std::string_view::npos) return std::nullopt;
    std::uint32_t value = 0;
    if (!parse_component(digits.substr(0, slash), value)) return std::nullopt;
    rgb = (rgb << 8) | value;
    digits.remove_prefix(std::min(slash + 1, digits.size()));
  }
  TerminalReply r = reply_of(Kind::kColour, index);
  r.rgb = rgb;
  return r;
}

}  // namespace

std::optional<TerminalReply> parse_reply(std::string_view s) {
  if (s.size() < 3 || s[0] != '\x1b') return std::nullopt;
  const char introducer = s[1];
  if (introducer == '[') return parse_csi(s.substr(2, s.size() - 3), s.back());
  // A string: its body runs to ESC \ (or, for OSC, BEL).
  std::string_view body = s.substr(2);
  if (body.size() >= 2 && body.substr(body.size() - 2) == "\x1b\\") {
    body.remove_suffix(2);
  } else if (introducer == ']' && !body.empty() && body.back() == '\x07') {
    body.remove_suffix(1);
  } else {
    return std::nullopt;
  }
  switch (introducer) {
    case 'P': return parse_dcs(body);
    case '_': return parse_apc(body);
    case ']': return parse_osc(body);
    default: return std::nullopt;
  }
}

}  // namespace torgen
