// Probe: the replies to the start-up queries turned into the pixel support.
#include "terminal/probe.h"

#include <array>
#include <cctype>

namespace torgen {

namespace {

// A cell smaller than the 8 x 8 source would drop pixel rows or columns: characters
// show it exactly. An absurdly large cell is taken as a wrong answer.
constexpr int kMinCell = 8;
constexpr int kMaxCell = 256;

bool plausible(int width, int height) {
  return width >= kMinCell && height >= kMinCell && width <= kMaxCell && height <= kMaxCell;
}

// Terminals whose replies promise more than they show. A new row: the terminal's
// XTVERSION name or secondary device attributes type, what it claims, what torgen
// uses, why, and the case of tests/terminal/probe_test.cpp (its table Terminals)
// that feeds its replies; the test TerminalQuirks checks that the case exists and
// gets what the row says.
constexpr std::array kQuirks = {
    TerminalQuirk{"tmux", 84, "the cell size of the terminal outside; sixel where it was built with it",
                  QuirkUse::kCharacters,
                  "tmux keeps no image of a pane and passes no kitty graphics: pixels sent through it are "
                  "lost at its next redraw of the pane",
                  "probe_test Terminals/TmuxWithSixel"},
    TerminalQuirk{"", 83, "(GNU screen) the outer terminal's replies passed through",
                  QuirkUse::kCharacters, "screen passes no images to the terminal outside",
                  "probe_test Terminals/ScreenInKitty"},
    TerminalQuirk{"Konsole", -1, "kitty graphics accepted, the cell size answered, sixel listed",
                  QuirkUse::kCharacters,
                  "Konsole 22.12 places its kitty images right, but answers OSC 4 with its built-in "
                  "colour 7 (b2b2b2), not its colour scheme's, so lit pixels would not be the text's "
                  "colour; its sixel images show nothing",
                  "probe_test Terminals/Konsole"},
    TerminalQuirk{"foot", -1, "sixel listed, the cell size answered", QuirkUse::kCharacters,
                  "foot 1.13 keeps an older sixel image's lit pixels on the screen where a newer one "
                  "with a transparent background covers cells erased with spaces, when it draws between "
                  "two writes: the disk prompts show on top of each other",
                  "probe_test Terminals/Foot"},
};

// Whether `text` starts with `prefix`, in any letter case.
bool starts_with_folded(std::string_view text, std::string_view prefix) {
  if (prefix.empty() || text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::span<const TerminalQuirk> terminal_quirks() { return kQuirks; }

void Probe::note(const TerminalReply& reply) {
  switch (reply.kind) {
    case TerminalReply::Kind::kGraphicsOk:
      if (reply.value == kProbeImageId) kitty_ = true;
      break;
    case TerminalReply::Kind::kDeviceAttributes:
      sixel_ = sixel_ || reply.sixel;
      break;
    case TerminalReply::Kind::kSecondaryAttributes:
      secondary_type_ = reply.value;
      break;
    case TerminalReply::Kind::kCellPixels:
      cell_width_ = reply.width;
      cell_height_ = reply.height;
      break;
    case TerminalReply::Kind::kAreaPixels:
      area_width_ = reply.width;
      area_height_ = reply.height;
      break;
    case TerminalReply::Kind::kColour:
      if (reply.value == 7) ink_ = reply.rgb;
      if (reply.value == kForegroundColour) foreground_ = reply.rgb;
      if (reply.value == kBackgroundColour) background_ = reply.rgb;
      break;
    case TerminalReply::Kind::kVersion:
      version_ = reply.text;
      break;
    case TerminalReply::Kind::kCursorPosition:
      report_row_ = reply.row;
      report_column_ = reply.column;
      break;
    default:
      break;
  }
}

void Probe::forget_sizes() {
  cell_width_ = cell_height_ = 0;
  area_width_ = area_height_ = 0;
}

const TerminalQuirk* Probe::quirk() const {
  for (const TerminalQuirk& q : kQuirks) {
    if (starts_with_folded(version_, q.name)) return &q;
  }
  for (const TerminalQuirk& q : kQuirks) {
    if (q.secondary_type >= 0 && q.secondary_type == secondary_type_) return &q;
  }
  return nullptr;
}

PixelSupport Probe::decide(const WindowSize& window) const {
  PixelSupport s;
  s.ink = ink_;
  bool kitty = kitty_;
  bool sixel = sixel_;
  if (const TerminalQuirk* q = quirk()) {
    kitty = false;
    if (q->uses == QuirkUse::kCharacters) sixel = false;
  }
  if (!kitty && !sixel) return s;
  int w = cell_width_;
  int h = cell_height_;
  // An area in pixels divided by the grid, as the cell size.
  const auto per_cell = [&](int width, int height) {
    if (window.rows <= 0 || window.columns <= 0) return false;
    w = width / window.columns;
    h = height / window.rows;
    return plausible(w, h);
  };
  if (!plausible(w, h) && !per_cell(area_width_, area_height_) && !per_cell(window.x_pixels, window.y_pixels)) {
    return s;
  }
  s.protocol = kitty ? PixelProtocol::kKitty : PixelProtocol::kSixel;
  s.cell_width = w;
  s.cell_height = h;
  if (colours_ == Colours::kTerminal && foreground_ && (background_ || !kitty)) {
    s.own_colours = true;
    s.ink = *foreground_;
    s.paper = background_.value_or(0);
  }
  return s;
}

}  // namespace torgen
