// Renderer: picks the encoder for each frame and switches between them cleanly.
#include "terminal/renderer.h"

#include "terminal/kitty_encoder.h"
#include "terminal/sixel_encoder.h"

namespace torgen {

void Renderer::set_pixel_support(const PixelSupport& support) {
  // The images of the old encoder go first, whatever comes next: the new encoder's
  // complete frame, or characters.
  if (in_pixels_) removal_ = pixels_->remove_images();
  support_ = support;
  switch (support.protocol) {
    case PixelProtocol::kNone: pixels_.reset(); break;
    case PixelProtocol::kKitty: pixels_ = std::make_unique<KittyEncoder>(support.cell_width, support.cell_height, support.ink); break;
    case PixelProtocol::kSixel: pixels_ = std::make_unique<SixelEncoder>(support.cell_width, support.cell_height, support.ink); break;
  }
  if (pixels_) {
    pixels_->set_terminal_rows(terminal_rows_);
    pixels_->set_latin1(latin1_);
    if (support.own_colours) pixels_->use_terminal_colours(support.paper);
  }
  in_pixels_ = false;
  characters_.invalidate();
}

void Renderer::set_colours(Colours colours) {
  characters_.set_pens(colours == Colours::kPc ? pc_pens() : terminal_pens(0, 0));
}

void Renderer::set_latin1(bool on) {
  latin1_ = on;
  characters_.set_latin1(on);
  if (pixels_) pixels_->set_latin1(on);
}

void Renderer::set_terminal_rows(int rows) {
  terminal_rows_ = rows;
  if (pixels_) pixels_->set_terminal_rows(rows);
}

std::string Renderer::frame(const ScreenState& state) {
  const bool pixels = pixels_ != nullptr && state.mode == ScreenMode::kGraphics;
  std::string out = std::move(removal_);
  removal_.clear();
  if (pixels != in_pixels_) {
    // Each encoder's complete redraw erases what the other left as text; images go
    // off explicitly.
    if (in_pixels_) out += pixels_->remove_images();
    characters_.invalidate();
    if (pixels_) pixels_->invalidate();
    in_pixels_ = pixels;
  }
  out += pixels ? pixels_->frame(state) : characters_.frame(state);
  return out;
}

void Renderer::invalidate() {
  characters_.invalidate();
  if (pixels_) pixels_->invalidate();
}

std::string_view Renderer::removal(PixelProtocol protocol) {
  switch (protocol) {
    case PixelProtocol::kNone: break;
    case PixelProtocol::kKitty: return KittyEncoder::kRemove;
    case PixelProtocol::kSixel: return SixelEncoder::kRemove;
  }
  return {};
}

std::string Renderer::remove_images() {
  invalidate();
  std::string out = std::move(removal_);
  removal_.clear();
  return in_pixels_ ? out + pixels_->remove_images() : out;
}

}  // namespace torgen
