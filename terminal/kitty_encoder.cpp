// KittyEncoder: the graphics mode as kitty graphics protocol images, one placement a
// cell, sending only the cells whose pattern changed.
//
// Bytes sent (APC is ESC _, ST is ESC \, n decimal):
//   APC G a=d,d=A,q=2 ST           delete every placement and free every image: the
//                                  start of a complete redraw, and remove_images()
//   APC G a=T,f=32,o=z,s=w,v=h,i=n,c=1,r=1,C=1,q=2,m=1 ; base64 ST
//                                  upload a pattern as image n and place it as below:
//                                  w x h RGBA pixels (the cell's size), lit pixels
//                                  opaque in the terminal's colour 7, the others
//                                  transparent over the cell's background,
//                                  scaled by nearest-neighbour steps, as zlib data
//                                  (terminal/deflate.h); the base64 text in chunks of
//                                  4096 bytes, m=1 on all but the last:
//   APC G m=1,q=2 ; base64 ST      a further chunk;  APC G m=0,q=2 ; base64 ST  the last
//   APC G a=p,i=n,c=1,r=1,C=1,q=2 ST   place image n at the cursor, exactly one
//                                  cell large, without moving the cursor
//   APC G a=d,d=c,q=2 ST           delete the placement at the cursor (its cell
//                                  changed), keeping the image for later use
//   CSI n;m H, CSI n C             the cursor to a cell
//   CSI ? 25 l / CSI ? 25 h        hide / show the cursor
//   CSI 0;97;40 m CSI H CSI 2 J    complete redraw: attributes, home, erase; then
//                                  each row's 80 cells written as black spaces
//   CSI 2 SP q, CSI 4 SP q         DECSCUSR: steady block / steady underline
// q=2 keeps the terminal from replying. The cursor is the terminal's own, drawn over
// the images; it is hidden while a complete redraw draws.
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
      out += "\x1b_Ga=T,f=32,o=z,s=" + std::to_string(width_) + ",v=" + std::to_string(height_) +
             ",i=" + std::to_string(id) + ",c=1,r=1,C=1,q=2" + (last ? "" : ",m=1");
    } else {
      out += last ? "\x1b_Gm=0,q=2" : "\x1b_Gm=1,q=2";
    }
    out += ';';
    out.append(data, at, chunk_);
    out += "\x1b\\";
  }
  return out;
}

void KittyEncoder::move_to(std::string& out, int row, int column) {
  if (cursor_row_ == row && cursor_column_ == column) return;
  if (cursor_row_ == row && cursor_column_ > 0 && column > cursor_column_) {
    out += column == cursor_column_ + 1 ? std::string("\x1b[C") : "\x1b[" + std::to_string(column - cursor_column_) + "C";
  } else {
    out += cursor_to(row, column);
  }
  cursor_row_ = row;
  cursor_column_ = column;
}

std::string KittyEncoder::remove_images() {
  valid_ = false;
  return std::string(kRemove);
}

std::string KittyEncoder::frame(const ScreenState& state) {
  std::string out;
  if (!valid_) {
    out += "\x1b[?25l";
    out += kRemove;
    out += "\x1b[0;97;40m\x1b[H\x1b[2J";
    for (int row = 1; row <= kRows; ++row) {
      out += row == 1 ? std::string() : cursor_to(row, 1);
      out.append(kColumns, ' ');
    }
    cursor_row_ = cursor_column_ = 0;  // after column 80: waiting to wrap, or beyond
    shown_.fill(0);
    ids_.clear();
    next_id_ = kFirstImageId;
    cursor_shown_ = false;
    shape_known_ = false;
    valid_ = true;
  } else if (!state.cursor_visible && cursor_shown_) {
    out += "\x1b[?25l";
    cursor_shown_ = false;
  }
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const std::size_t i = index(row, column);
      const Pattern want = cell_pattern(state, row, column);
      if (want == shown_[i]) continue;
      move_to(out, row, column);
      if (shown_[i] != 0) out += "\x1b_Ga=d,d=c,q=2\x1b\\";
      if (want != 0) {
        const auto it = ids_.find(want);
        if (it == ids_.end()) {
          out += upload_and_place(want);
        } else {
          out += "\x1b_Ga=p,i=" + std::to_string(it->second) + ",c=1,r=1,C=1,q=2\x1b\\";
        }
      }
      shown_[i] = want;
    }
  }
  if (state.cursor_visible) {
    move_to(out, state.cursor_row, std::min(state.cursor_column, kColumns));
    if (!shape_known_ || shape_ != state.cursor_shape) {
      out += "\x1b[" + std::to_string(decscusr(state.cursor_shape)) + " q";
      shape_ = state.cursor_shape;
      shape_known_ = true;
    }
    if (!cursor_shown_) {
      out += "\x1b[?25h";
      cursor_shown_ = true;
    }
  }
  return out;
}

}  // namespace torgen
