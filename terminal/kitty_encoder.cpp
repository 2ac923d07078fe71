// KittyEncoder: the graphics mode as kitty graphics protocol images, one placement a
// cell, over the screen's characters, sending only the cells whose pattern changed.
//
// Bytes sent (APC is ESC _, ST is ESC \, n decimal):
//   CSI ? 25 l  APC G q=2,a=d,d=A ST   a complete redraw: the cursor hidden for good,
//                                  every placement deleted and every image freed
//                                  (also remove_images())
//   the characters under the images  CharacterEncoder's frame of hidden characters
//                                  (CSI 0;30;40 m: colour 0 on colour 0, or in the
//                                  terminal's own colours the background's colour on
//                                  the background; kitty draws images above the
//                                  text): its complete redraw erases and writes every
//                                  cell; a block cursor on a blank cell is its space on
//                                  colour 7 (CSI 47 m), or on the ink
//   APC G q=2,a=T,f=32,o=z,s=w,v=h,i=n,C=1,m=1 ; base64 ST
//                                  upload a pattern as image n and place it as below:
//                                  w x h RGBA pixels (the cell's size), lit pixels
//                                  opaque in the ink (colour 7 or the foreground's
//                                  colour), the others
//                                  transparent over the cell's background,
//                                  scaled by nearest-neighbour steps, as zlib data
//                                  (terminal/deflate.h); the base64 text in chunks of
//                                  4096 bytes, m=1 on all but the last:
//   APC G q=2,m=1 ; base64 ST      a further chunk;  APC G q=2,m=0 ; base64 ST  the last
//   APC G q=2,a=p,i=n,C=1 ST       place image n at the cursor, without moving the
//                                  cursor: at its own size, the one cell
//   APC G q=2,a=d,d=c ST           delete the placement at the cursor (its cell
//                                  changed), keeping the image for later use
//   CSI n;m H, CSI n C, CSI n D    the cursor to a cell
// q=2 keeps the terminal from replying; it comes first, so that a command cut
// anywhere after it (a signal's handler ends it with ST) is not answered either.
// kitty paints images over its own cursor, so the cursor is drawn into the pixels:
// its shape's lines of the cell inverted.
#include "terminal/kitty_encoder.h"

#include <algorithm>

#include "terminal/deflate.h"

namespace torgen {

namespace {

constexpr int kRows = ScreenState::kRows;
constexpr int kColumns = ScreenState::kColumns;

// Standard base64 with padding.
std::string base64(const std::string& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      v = (v << 8) | (k < n ? static_cast<std::uint8_t>(bytes[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      out += k <= n ? kDigits[(v >> (18 - 6 * k)) & 63u] : '=';
    }
  }
  return out;
}

std::size_t index(int row, int column) { return static_cast<std::size_t>((row - 1) * kColumns + (column - 1)); }

}  // namespace

std::string KittyEncoder::image_data(Pattern pattern, int w, int h, std::uint32_t ink) {
  const char lit[4] = {static_cast<char>(ink >> 16), static_cast<char>(ink >> 8), static_cast<char>(ink), '\xff'};
  std::string rgba;
  rgba.reserve(static_cast<std::size_t>(4 * w * h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (scaled_pixel(pattern, w, h, x, y)) {
        rgba.append(lit, 4);
      } else {
        rgba.append(4, '\0');
      }
    }
  }
  return rgba;
}

std::string KittyEncoder::upload_and_place(Pattern pattern) {
  const std::uint32_t id = next_id_++;
  ids_.emplace(pattern, id);
  const std::string rgba = image_data(pattern, width_, height_, ink_);
  const std::string data = base64(zlib_compress(rgba, static_cast<std::size_t>(4 * width_)));
  std::string out;
  for (std::size_t at = 0; at < data.size(); at += chunk_) {
    const bool last = at + chunk_ >= data.size();
    if (at == 0) {
      out += "\x1b_Gq=2,a=T,f=32,o=z,s=" + std::to_string(width_) + ",v=" + std::to_string(height_) +
             ",i=" + std::to_string(id) + ",C=1" + (last ? "" : ",m=1");
    } else {
      out += last ? "\x1b_Gq=2,m=0" : "\x1b_Gq=2,m=1";
    }
    out += ';';
    out.append(data, at, chunk_);
    out += "\x1b\\";
  }
  return out;
}

void KittyEncoder::move_to(std::string& out, int row, int column) {
  if (cursor_row_ == row && cursor_column_ == column) return;
  std::string best = cursor_to(row, column);
  if (cursor_row_ == row && cursor_column_ > 0) {
    const int n = column > cursor_column_ ? column - cursor_column_ : cursor_column_ - column;
    std::string rel = "\x1b[" + (n == 1 ? std::string() : std::to_string(n)) + (column > cursor_column_ ? "C" : "D");
    if (rel.size() < best.size()) best = std::move(rel);
  }
  out += best;
  cursor_row_ = row;
  cursor_column_ = column;
}

std::string KittyEncoder::remove_images() {
  invalidate();
  return std::string(kRemove);
}

std::string KittyEncoder::frame(const ScreenState& state) {
  std::string out;
  if (!valid_) {
    // The characters' complete redraw hides the cursor and erases the screen.
    out += "\x1b[?25l";
    out += kRemove;
    shown_.fill(0);
    ids_.clear();
    next_id_ = kFirstImageId;
    text_.invalidate();
    changed_.reset();
    cursor_row_ = cursor_column_ = 0;
    valid_ = true;
  }
  const ChangedRows::Rows rows = changed_.update(state);
  // The characters first (a complete redraw of them erases), then the images.
  text_.set_cursor(cursor_row_, cursor_column_);
  out += text_.frame(state);
  cursor_row_ = text_.cursor_row();
  cursor_column_ = text_.cursor_column();
  const std::size_t cursor = state.cursor_visible
                                 ? index(state.cursor_row, std::min(state.cursor_column, kColumns))
                                 : kCells;
  for (int row = 1; row <= kRows; ++row) {
    if (!rows[static_cast<std::size_t>(row - 1)]) continue;
    for (int column = 1; column <= kColumns; ++column) {
      const std::size_t i = index(row, column);
      Pattern want = cell_pattern(state, row, column);
      // The cursor in the pixels; a block on a blank cell is the characters' (a space
      // in colour 7).
      if (i == cursor && !(want == 0 && state.cursor_shape == CursorShape::kFullCell)) {
        want ^= cursor_mask(state.cursor_shape);
      }
      if (want == shown_[i]) continue;
      move_to(out, row, column);
      if (shown_[i] != 0) out += "\x1b_Gq=2,a=d,d=c\x1b\\";
      if (want != 0) {
        const auto it = ids_.find(want);
        if (it == ids_.end()) {
          out += upload_and_place(want);
        } else {
          out += "\x1b_Gq=2,a=p,i=" + std::to_string(it->second) + ",C=1\x1b\\";
        }
      }
      shown_[i] = want;
    }
  }
  text_.set_cursor(cursor_row_, cursor_column_);
  return out;
}

}  // namespace torgen
