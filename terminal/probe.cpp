// Probe: the replies to the start-up queries turned into the pixel support.
#include "terminal/probe.h"

namespace torgen {

namespace {

// Cells smaller than the 8 x 8 source or absurdly large are taken as wrong answers.
constexpr int kMinCell = 4;
constexpr int kMaxCell = 256;

bool plausible(int width, int height) {
  return width >= kMinCell && height >= kMinCell && width <= kMaxCell && height <= kMaxCell;
}

}  // namespace

void Probe::note(const DecodedInput& input) {
  switch (input.type) {
    case DecodedInput::Type::kGraphicsOk:
      if (input.value == kProbeImageId) kitty_ = true;
      break;
    case DecodedInput::Type::kDeviceAttributes:
      sixel_ = sixel_ || input.sixel;
      break;
    case DecodedInput::Type::kCellPixels:
      cell_width_ = input.width;
      cell_height_ = input.height;
      break;
    case DecodedInput::Type::kAreaPixels:
      area_width_ = input.width;
      area_height_ = input.height;
      break;
    case DecodedInput::Type::kCursorPosition:
      report_row_ = input.row;
      report_column_ = input.column;
      break;
    default:
      break;
  }
}

PixelSupport Probe::decide(const WindowSize& window) const {
  PixelSupport s;
  if (!kitty_ && !sixel_) return s;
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
  s.protocol = kitty_ ? PixelProtocol::kKitty : PixelProtocol::kSixel;
  s.cell_width = w;
  s.cell_height = h;
  return s;
}

}  // namespace torgen
