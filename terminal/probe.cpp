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
    default:
      break;
  }
}

PixelSupport Probe::decide(const WindowSize& window) const {
  PixelSupport s;
  if (!kitty_ && !sixel_) return s;
  int w = 0;
  int h = 0;
  if (plausible(cell_width_, cell_height_)) {
    w = cell_width_;
    h = cell_height_;
  } else if (window.rows > 0 && window.columns > 0 && plausible(area_width_ / window.columns, area_height_ / window.rows)) {
    w = area_width_ / window.columns;
    h = area_height_ / window.rows;
  } else if (window.rows > 0 && window.columns > 0 &&
             plausible(window.x_pixels / window.columns, window.y_pixels / window.rows)) {
    w = window.x_pixels / window.columns;
    h = window.y_pixels / window.rows;
  } else {
    return s;
  }
  s.protocol = kitty_ ? PixelProtocol::kKitty : PixelProtocol::kSixel;
  s.cell_width = w;
  s.cell_height = h;
  return s;
}

}  // namespace torgen
