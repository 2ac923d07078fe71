// PixelTerminal: a terminal's pixels rebuilt from kitty graphics and sixel bytes.
#include "support/pixel_terminal.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "support/inflate.h"

namespace torgen::test {
namespace {

constexpr int kRows = ScreenState::kRows;
constexpr int kColumns = ScreenState::kColumns;

// Base64 text decoded; false when it is not base64.
bool unbase64(std::string_view text, std::string& out) {
  // The 6-bit value of a base64 digit, or -1 for any other character; '=' is handled before this
  // is asked.
  const auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  // Only whole groups of four are taken. Empty text passes and adds nothing to `out`.
  if (text.size() % 4 != 0) return false;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    std::uint32_t v = 0;
    int n = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding shifts in zero bits but is not counted in n, which holds the number of real
      // digits.
      if (c == '=') {
        v <<= 6;
        continue;
      }
      const int d = value(c);
      if (d < 0) return false;
      v = (v << 6) | static_cast<std::uint32_t>(d);
      ++n;
    }
    // n digits carry n - 1 whole bytes: "TWE=" has three digits, v is 0x4D6100, and the two bytes
    // 0x4D 0x61 ("Ma") come out.
    for (int k = 0; k < n - 1; ++k) out += static_cast<char>((v >> (16 - 8 * k)) & 0xFFu);
  }
  return true;
}

// "k=v,k=v" into a map.
std::map<std::string, std::string> keys_of(std::string_view text) {
  std::map<std::string, std::string> keys;
  while (!text.empty()) {
    // Without a further comma the pair runs to the end; find's npos is cut down to the size.
    const std::size_t comma = std::min(text.find(','), text.size());
    const std::string_view kv = text.substr(0, comma);
    const std::size_t eq = kv.find('=');
    // A part without '=' is dropped, and a repeated key keeps its last value.
    if (eq != std::string_view::npos) keys[std::string(kv.substr(0, eq))] = std::string(kv.substr(eq + 1));
    text.remove_prefix(std::min(comma + 1, text.size()));
  }
  return keys;
}

// The value of `key` as a number, `absent` when the key is missing. Text that does not start with
// a number reads as 0.
int number(const std::map<std::string, std::string>& keys, const std::string& key, int absent = 0) {
  const auto it = keys.find(key);
  return it == keys.end() ? absent : std::atoi(it->second.c_str());
}

// A code point as UTF-8.
std::string utf8(char32_t c) {
  std::string out;
  const auto u = static_cast<std::uint32_t>(c);
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    // Three bytes reach up to U+FFFF, enough for Latin-1 and the table below: U+2500 becomes E2 94
    // 80.
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
  return out;
}

// The DEC special graphics set's characters for 0x5F..0x7E, as libvterm shows them
// (the tests' terminal that reads the same characters).
constexpr char32_t kDecGraphics[32] = {
    U'_', U'\u25C6', U'\u2592', U'\u2409', U'\u240C', U'\u240D', U'\u240A', U'\u00B0',
    U'\u00B1', U'\u2424', U'\u240B', U'\u2518', U'\u2510', U'\u250C', U'\u2514', U'\u253C',
    U'\u23BA', U'\u23BB', U'\u2500', U'\u23BC', U'\u23BD', U'\u251C', U'\u2524', U'\u2534',
    U'\u252C', U'\u2502', U'\u2A7D', U'\u2A7E', U'\u03C0', U'\u2260', U'\u00A3', U'\u00B7'};

// A colour channel in percent, as sixel colours are given.
int percent(std::uint32_t channel) { return static_cast<int>((channel * 100 + 127) / 255); }

}  // namespace

// All pixels start off and no cell has an image: 0 in cell_image_ stands for none. The arrays
// cover the kRows by kColumns text screen, while rows_ is the terminal's own height, used only to
// tell when a sixel image would scroll.
PixelTerminal::PixelTerminal(int cell_width, int cell_height, int rows, std::uint32_t ink, UnderSixel under)
    : cw_(cell_width),
      ch_(cell_height),
      rows_(rows),
      ink_(ink),
      under_(under),
      cells_(static_cast<std::size_t>(kRows * kColumns)),
      raster_(static_cast<std::size_t>(kColumns * cw_ * kRows * ch_), false),
      cell_image_(static_cast<std::size_t>(kRows * kColumns), 0u) {}

// Every raster pixel becomes lit, so a cell reads as dark only once text, a clear or a replacing
// sixel has blanked it at the new size. Cells, images and placements are kept.
void PixelTerminal::set_cell_size(int cell_width, int cell_height) {
  cw_ = cell_width;
  ch_ = cell_height;
  raster_.assign(static_cast<std::size_t>(kColumns * cw_ * kRows * ch_), true);
}

int PixelTerminal::lit_raster() const { return static_cast<int>(std::count(raster_.begin(), raster_.end(), true)); }

std::string PixelTerminal::errors_text() const {
  std::string out;
  for (const std::string& e : errors_) out += e + "\n";
  return out;
}

// x and y count from 0. With cells of 10 x 20, pixel (25, 45) lies in row 3, column 3, at (5, 5)
// inside the cell. The cell's image is asked first; where it is transparent or too small, the
// raster and the background decide.
bool PixelTerminal::pixel(int x, int y) const {
  const int row = y / ch_ + 1;
  const int column = x / cw_ + 1;
  const std::uint32_t id = cell_image_[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
  if (id != 0) {
    // At its own size, from the cell's top left.
    const Image& image = images_.at(id);
    const int ix = x % cw_;
    const int iy = y % ch_;
    if (ix < image.width && iy < image.height && image.on[static_cast<std::size_t>(iy * image.width + ix)]) return true;
  }
  // Painted, or showing a background in colour 7, the ink.
  return raster_[static_cast<std::size_t>(y * kColumns * cw_ + x)] || lit_background(row, column);
}

// With own_ set, the default colours turn into the direct colours they stand for, so a default and
// an explicit 24-bit colour of the same value compare equal. Palette numbers pass through
// unchanged.
int PixelTerminal::shown(int colour) const {
  if (!own_) return colour;
  if (colour == kDefaultForeground) return kDirect | static_cast<int>(ink_);
  if (colour == kDefaultBackground) return kDirect | static_cast<int>(paper_);
  return colour;
}

// Without own_ only palette colour 0 counts as blank; with it, the paper does, whether set as the
// default or as a direct colour.
bool PixelTerminal::blank_background(int row, int column) const {
  return shown(colours(row, column).background) == (own_ ? shown(kDefaultBackground) : 0);
}

// pixel() takes such a cell as lit throughout, whatever its raster holds.
bool PixelTerminal::lit_background(int row, int column) const {
  return shown(colours(row, column).background) == (own_ ? shown(kDefaultForeground) : 7);
}

// Text in these cells cannot be seen, because glyph and background have one colour; bold is not
// taken into account.
bool PixelTerminal::hidden(int row, int column) const {
  const Colours c = colours(row, column);
  return shown(c.foreground) == shown(c.background);
}

// Row and column count from 1 and are not checked, here and in text().
PixelTerminal::Colours PixelTerminal::colours(int row, int column) const {
  return cells_[static_cast<std::size_t>((row - 1) * kColumns + column - 1)].colours;
}

const std::string& PixelTerminal::text(int row, int column) const {
  return cells_[static_cast<std::size_t>((row - 1) * kColumns + column - 1)].text;
}

// Applies the parameters from left to right, so "0;1;33" resets the pen first and then sets bold
// and yellow. An empty list is a reset, the same as 0.
void PixelTerminal::sgr(const std::vector<int>& p) {
  if (p.empty()) {
    pen_ = Colours{};
    reverse_ = false;
  }
  for (std::size_t k = 0; k < p.size(); ++k) {
    const int n = p[k];
    if (n == 0) {
      pen_ = Colours{};
      reverse_ = false;
    } else if (n == 1 || n == 22) {
      pen_.bold = n == 1;
    } else if (n == 7 || n == 27) {
      // Kept as a flag and not swapped into the pen, so colours set while reverse is on still go
      // to their own side; the swap happens when a cell is written.
      reverse_ = n == 7;
    } else if (n >= 30 && n <= 37) {
      pen_.foreground = n - 30;
    } else if (n >= 90 && n <= 97) {
      // The bright colours follow the first eight: 91 becomes palette colour 9.
      pen_.foreground = n - 90 + 8;
    } else if (n == 39) {
      pen_.foreground = kDefaultForeground;
    } else if (n >= 40 && n <= 47) {
      pen_.background = n - 40;
    } else if (n >= 100 && n <= 107) {
      pen_.background = n - 100 + 8;
    } else if (n == 49) {
      pen_.background = kDefaultBackground;
    } else if ((n == 38 || n == 48) && k + 4 < p.size() && p[k + 1] == 2) {
      // kDirect marks the value as 24-bit, apart from palette numbers: 38;2;255;0;0 gives kDirect
      // | 0xFF0000.
      const int rgb = kDirect | (p[k + 2] << 16) | (p[k + 3] << 8) | p[k + 4];
      (n == 38 ? pen_.foreground : pen_.background) = rgb;
      // With the loop's own step this passes the 2 and the three channels, which would otherwise
      // be read as SGR codes.
      k += 4;
    } else {
      // The indexed form 38;5;n ends here too, since only the direct form with 2 is accepted
      // above.
      error("SGR " + std::to_string(n));
    }
  }
}

// Writes one character, already split off by feed(), at the cursor and moves the cursor one column
// on. A row or column of 0 means that the position is unknown, as after a sixel image.
void PixelTerminal::put_text(std::string_view character) {
  if (row_ < 1 || row_ > kRows || column_ < 1) {
    error("text without a known cursor");
    return;
  }
  // The wrap waits for the next character: one in the last column leaves column_ at kColumns + 1.
  // On the last row the text goes on at column 1 of the same row, with no scroll.
  if (column_ > kColumns) {  // wraps
    column_ = 1;
    if (row_ < kRows) ++row_;
  }
  TextCell& cell = cells_[static_cast<std::size_t>((row_ - 1) * kColumns + column_ - 1)];
  cell.text = std::string(character);
  cell.colours = reverse_ ? Colours{pen_.background, pen_.foreground, pen_.bold} : pen_;
  // Text wipes the painted pixels under it. A kitty image placed in the cell stays, since
  // cell_image_ is not touched.
  for (int y = 0; y < ch_; ++y) {
    for (int x = 0; x < cw_; ++x) {
      raster_[static_cast<std::size_t>(((row_ - 1) * ch_ + y) * kColumns * cw_ + (column_ - 1) * cw_ + x)] = false;
    }
  }
  ++column_;
}

// `body` is what stands between "ESC [" and the final byte. It is taken apart in order: a leading
// '?', a trailing space, then the numbers.
void PixelTerminal::csi(std::string_view body, char final) {
  std::vector<int> p;
  bool priv = !body.empty() && body[0] == '?';
  if (priv) body.remove_prefix(1);
  std::string_view rest = body;
  bool space = false;
  if (!rest.empty() && rest.back() == ' ') {
    space = true;
    rest.remove_suffix(1);
  }
  while (!rest.empty()) {
    const std::size_t semi = std::min(rest.find(';'), rest.size());
    // An empty parameter reads as 0: "5;;3" gives 5, 0, 3.
    p.push_back(std::atoi(std::string(rest.substr(0, semi)).c_str()));
    rest.remove_prefix(std::min(semi + 1, rest.size()));
  }
  // A missing parameter and a 0 both take the default, so "CSI H" and "CSI 0;0H" both go to row 1,
  // column 1.
  const auto at = [&](std::size_t i, int absent) { return i < p.size() && p[i] != 0 ? p[i] : absent; };
  if (priv) {
    // 'h' sets the mode and any other final byte clears it; a list of several modes changes
    // neither flag.
    if (p.size() == 1 && p[0] == 25) cursor_visible_ = final == 'h';
    if (p.size() == 1 && p[0] == 80) display_mode_ = final == 'h';
    return;  // other modes change no pixel
  }
  if (space && final == 'q') {
    style_ = at(0, 0);
    return;
  }
  switch (final) {
    case 'H': row_ = at(0, 1); column_ = at(1, 1); break;
    case 'C':
      if (row_ == 0) error("CUF without a known cursor");
      // Not held at the right edge: text written past it wraps, and a placement there is an error.
      column_ += at(0, 1);
      break;
    case 'D': column_ = std::max(1, column_ - at(0, 1)); break;
    case 'A': row_ = std::max(1, row_ - at(0, 1)); break;
    case 'B': row_ = std::min(kRows, row_ + at(0, 1)); break;
    case 'G': column_ = at(0, 1); break;
    case 'd': row_ = at(0, 1); break;
    case 'r': row_ = column_ = 0; break;  // text scrolling regions: only in character frames
    case 'J':
      // Blank cells take the current pen's colours, so the SGR before a clear matters. Kitty
      // placements stay until they are deleted.
      if (at(0, 0) == 2) {
        std::fill(raster_.begin(), raster_.end(), false);
        std::fill(cells_.begin(), cells_.end(),
                  TextCell{" ", reverse_ ? Colours{pen_.background, pen_.foreground, false} : pen_});
      } else {
        error("ED other than 2");
      }
      break;
    case 'm': sgr(p); break;
    default: error(std::string("unexpected CSI ") + std::string(body) + final);
  }
}

// Handles one kitty command. Uploads may come in chunks: upload_ and upload_keys_ gather them
// until a chunk without m=1, and only then is the image decoded and checked. Placing and deleting
// take effect at once and return early.
void PixelTerminal::apc(std::string_view body) {
  if (body.empty() || body[0] != 'G') {
    error("APC that is not kitty graphics");
    return;
  }
  body.remove_prefix(1);
  const std::size_t semi = body.find(';');
  const auto keys = keys_of(body.substr(0, semi));
  const std::string_view payload = semi == std::string_view::npos ? std::string_view() : body.substr(semi + 1);
  // q=2 first: a command cut anywhere after it and ended by a signal's ST stays unanswered.
  if (number(keys, "q") != 2 || body.substr(0, 3) != "q=2") {
    error("kitty command without q=2 first: " + std::string(body.substr(0, semi)));
  }
  // Without a= the command is a plain upload, or a further chunk when one is under way; the empty
  // action stands for the latter.
  const std::string action = keys.count("a") != 0 ? keys.at("a") : upload_.empty() && upload_keys_.empty() ? "t" : "";
  if (keys.count("a") == 0 && !upload_keys_.empty()) {  // a further chunk
    // Of a further chunk's keys only q and m are read here; size, format and id come from the
    // first one.
    upload_ += payload;
    if (number(keys, "m") == 1) return;
  } else if (action == "t" || action == "T") {
    // RGB (f=24) is opaque: the cell's background would not show.
    if (keys.at("f") != "32" || (keys.count("t") != 0 && keys.at("t") != "d")) error("upload not f=32,t=d");
    if (keys.count("o") != 0 && keys.at("o") != "z") error("compression o=" + keys.at("o"));
    upload_keys_ = keys;
    // Written back because the default action has no key of its own, and the finished upload looks
    // it up with at("a").
    upload_keys_["a"] = action;
    upload_ = payload;
    if (number(keys, "m") == 1) return;
  } else if (action == "p") {
    place(keys);
    return;
  } else if (action == "d") {
    const std::string d = keys.count("d") != 0 ? keys.at("d") : "a";
    if (d == "A") {
      placements_.clear();
      images_.clear();
      std::fill(cell_image_.begin(), cell_image_.end(), 0u);
    } else if (d == "i") {
      const auto id = static_cast<std::uint32_t>(number(keys, "i"));
      const auto pid = static_cast<std::uint32_t>(number(keys, "p"));
      const auto it = placements_.find({id, pid});
      if (it == placements_.end()) {
        error("deleting a placement that is not there");
      } else {
        // The cell is cleared before the erase, which ends the iterator that names its row and
        // column.
        cell_image_[static_cast<std::size_t>((it->second.first - 1) * kColumns + it->second.second - 1)] = 0;
        placements_.erase(it);
      }
    } else if (d == "c") {  // the placements at the cursor, keeping their images
      if (row_ < 1 || column_ < 1 || row_ > kRows || column_ > kColumns) {
        error("deleting at the cursor without a known cursor");
        return;
      }
      // Goes by position, whatever the image and placement ids are.
      const auto n = std::erase_if(placements_, [&](const auto& p) { return p.second == std::pair{row_, column_}; });
      if (n == 0) error("deleting a placement that is not there");
      cell_image_[static_cast<std::size_t>((row_ - 1) * kColumns + column_ - 1)] = 0;
    } else {
      error("delete d=" + d);
    }
    return;
  } else {
    error("kitty action " + action);
    return;
  }
  // The upload is complete.
  const std::map<std::string, std::string> upload_keys = std::move(upload_keys_);
  // A moved-from map need not be empty, and one with keys left would make the next command without
  // a= look like a further chunk.
  upload_keys_.clear();
  std::string rgba;
  if (!unbase64(upload_, rgba)) error("bad base64");
  upload_.clear();
  // Compression is undone after base64, so the size check below sees plain RGBA bytes.
  if (upload_keys.count("o") != 0) {
    std::optional<std::string> inflated = zlib_inflate(rgba);
    if (!inflated) {
      error("bad zlib data");
      return;
    }
    rgba = std::move(*inflated);
  }
  Image image;
  image.width = number(upload_keys, "s");
  image.height = number(upload_keys, "v");
  const auto id = static_cast<std::uint32_t>(number(upload_keys, "i"));
  // Four bytes a pixel: an image of 10 x 20 needs exactly 800.
  if (rgba.size() != static_cast<std::size_t>(4 * image.width * image.height)) {
    error("image size and data differ");
    return;
  }
  if (image.width != cw_ || image.height != ch_) error("image not the cell's size");
  bool wrong_colour = false;
  bool part_alpha = false;
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(rgba[i + k])); };
    const bool opaque = byte(3) == 255;
    part_alpha = part_alpha || (byte(3) != 0 && !opaque);
    // Only opaque pixels are held to the ink; a transparent one may carry any colour.
    wrong_colour = wrong_colour || (opaque && (byte(0) << 16 | byte(1) << 8 | byte(2)) != ink_);
    // One entry a pixel, line by line from the top, the order in which pixel() indexes it.
    image.on.push_back(opaque);
  }
  if (part_alpha) error("a pixel neither opaque nor transparent");
  if (wrong_colour) error("a pixel painted in a colour other than the ink");
  if (images_.count(id) != 0) error("image " + std::to_string(id) + " uploaded twice");
  images_[id] = std::move(image);
  // Placed from the upload's own keys, so a=T must also meet place()'s rules, such as C=1.
  if (upload_keys.at("a") == "T") place(upload_keys);
}

// Puts an image at the cursor, which does not move. placements_ knows where each placement is, for
// deletes; cell_image_ knows which image a cell shows, for pixel(). Both have to change together.
void PixelTerminal::place(const std::map<std::string, std::string>& keys) {
  const auto id = static_cast<std::uint32_t>(number(keys, "i"));
  // A placement without an id is a new one each time; its key is one of its own.
  const auto pid = keys.count("p") != 0 ? static_cast<std::uint32_t>(number(keys, "p")) : kUnnamed + unnamed_++;
  if (images_.count(id) == 0) error("placement of unknown image " + std::to_string(id));
  // The image is the cell's size: without c and r it covers the one cell.
  if (number(keys, "C") != 1 || keys.count("c") != 0 || keys.count("r") != 0) error("placement not C=1 alone");
  if (row_ < 1 || column_ < 1 || row_ > kRows || column_ > kColumns) {
    error("placement without a known cursor");
    return;
  }
  placements_[{id, pid}] = {row_, column_};
  cell_image_[static_cast<std::size_t>((row_ - 1) * kColumns + column_ - 1)] = id;
  // The new placement is counted as well, so 1 is the normal result and more means that an older
  // one was not deleted first.
  int here = 0;
  for (const auto& [k, cell] : placements_) here += cell == std::pair{row_, column_} ? 1 : 0;
  if (here > 1) error("two placements in cell " + std::to_string(row_) + "," + std::to_string(column_));
}

// Draws one sixel image in two steps: the data is read through while painted pixels are only
// collected, and then they go into the raster. Outside display mode the cursor must be known
// before and is unknown afterwards, so the next output has to position it.
void PixelTerminal::sixel(std::string_view body) {
  if (!display_mode_ && (row_ < 1 || column_ < 1)) {
    error("sixel without a known cursor");
    return;
  }
  const std::size_t q = body.find('q');
  // The second parameter, 1, asks for pixels that are not painted to keep what they show.
  if (body.substr(0, q) != ";1") error("sixel parameters " + std::string(body.substr(0, q)));
  body.remove_prefix(q + 1);
  // In sixel display mode the image starts at the screen's top left.
  const int x0 = display_mode_ ? 0 : (column_ - 1) * cw_;
  const int y0 = display_mode_ ? 0 : (row_ - 1) * ch_;
  int lowest = -1;  // the lowest pixel line painted
  int widest = 0;   // the widest band, in pixels
  std::vector<std::pair<int, int>> painted;
  int width = -1;  // declared in the raster attributes; -1 not declared
  int height = -1;
  std::map<int, bool> colours;  // register -> whether it is the ink
  int colour = -1;
  int x = 0;
  int band = 0;
  std::size_t i = 0;
  // Reads numbers split by ';' and leaves i on the first byte after them. At least one number
  // comes back, 0 when there are no digits, so n[0] can be read unchecked.
  const auto read_numbers = [&]() {
    std::vector<int> n;
    std::string digits;
    while (i < body.size() && ((body[i] >= '0' && body[i] <= '9') || body[i] == ';')) {
      if (body[i] == ';') {
        n.push_back(std::atoi(digits.c_str()));
        digits.clear();
      } else {
        digits += body[i];
      }
      ++i;
    }
    n.push_back(std::atoi(digits.c_str()));
    return n;
  };
  const auto paint = [&](char c, int count) {
    // A data byte holds six pixels, lowest bit on top: 'B' is 3 and paints the upper two lines of
    // the band, '~' is 63 and paints all six. '?' paints nothing but still moves x on.
    const int bits = c - '?';
    for (int k = 0; k < count; ++k, ++x) {
      for (int b = 0; b < 6; ++b) {
        if (((bits >> b) & 1) == 0) continue;
        const int y = 6 * band + b;
        if ((width >= 0 && x >= width) || (height >= 0 && y >= height)) {
          error("sixel pixel outside its raster");
          continue;
        }
        if (colours.count(colour) == 0) error("sixel colour not defined");
        const int px = x0 + x;
        const int py = y0 + y;
        if (px >= kColumns * cw_ || py >= kRows * ch_) {
          error("sixel pixel beyond the screen");
          continue;
        }
        if (!colours[colour]) error("sixel pixel painted in a colour other than the ink");
        painted.emplace_back(px, py);
        lowest = std::max(lowest, y);
      }
    }
    widest = std::max(widest, x);
  };
  while (i < body.size()) {
    const char c = body[i];
    if (c == '"') {
      ++i;
      const auto n = read_numbers();
      if ((n.size() != 2 && n.size() != 4) || n[0] != 1 || n[1] != 1) error("raster attributes not 1:1");
      if (n.size() == 4) {
        width = n[2];
        height = n[3];
      }
    } else if (c == '#') {
      ++i;
      const auto n = read_numbers();
      if (n.size() == 5) {
        if (n[1] != 2) error("colour not RGB");
        // Exact percentages are wanted: for an ink of 0xFFB000 they are 100, 69 and 0.
        colours[n[0]] = n[2] == percent(ink_ >> 16) && n[3] == percent((ink_ >> 8) & 0xFFu) &&
                        n[4] == percent(ink_ & 0xFFu);
      } else {
        colour = n[0];  // xterm selects a register only without a definition
      }
    } else if (c == '!') {
      ++i;
      const auto n = read_numbers();
      // "!12~" paints twelve full columns. A count at the very end of the data has no byte to
      // repeat and is ignored.
      if (i < body.size()) paint(body[i++], n[0]);
    } else if (c == '$') {
      // Back to the left edge of the same band, where a further pass can add pixels; '-' goes six
      // lines down as well.
      x = 0;
      ++i;
    } else if (c == '-') {
      x = 0;
      ++band;
      ++i;
    } else if (c >= '?' && c <= '~') {
      paint(c, 1);
      ++i;
    } else {
      error(std::string("sixel byte ") + std::to_string(static_cast<int>(c)));
      ++i;
    }
  }
  if (under_ == UnderSixel::kReplaced) {
    // The declared raster, else as far as the bands reach (the pixels outside a
    // declared raster are errors).
    const int w = width >= 0 ? width : widest;
    // Bands count from 0, so data that ends in band 2 is 18 lines high.
    const int h = height >= 0 ? height : 6 * (band + 1);
    if (w > 0) replace_cells(x0, y0, x0 + w - 1, y0 + h - 1);
  }
  // Has to follow replace_cells(), which would wipe these pixels again.
  for (const auto& [px, py] : painted) raster_[static_cast<std::size_t>(py * kColumns * cw_ + px)] = true;
  if (display_mode_) return;  // the cursor stays
  // xterm scrolls the screen after an image that reaches the terminal's last row.
  const int last_row = row_ + (std::max(height, lowest + 1) + ch_ - 1) / ch_ - 1;
  // Part of a row counts as a whole one: from row 5, with cells 20 high, 21 to 40 lines end in row
  // 6.
  if (last_row >= rows_) error("an image reaching the last row scrolls the screen");
  row_ = column_ = 0;  // where the terminal leaves the cursor is not relied on
}

// Blanks each cell that the pixel rectangle touches, even in part; both corners are inclusive.
// With cells 10 wide, x1 = 9 ends in column 1 and x1 = 10 in column 2. Parts beyond the text
// screen are cut off.
void PixelTerminal::replace_cells(int x0, int y0, int x1, int y1) {
  const int last_row = std::min(kRows, y1 / ch_ + 1);
  const int last_column = std::min(kColumns, x1 / cw_ + 1);
  for (int row = y0 / ch_ + 1; row <= last_row; ++row) {
    for (int column = x0 / cw_ + 1; column <= last_column; ++column) {
      cells_[static_cast<std::size_t>((row - 1) * kColumns + column - 1)] =
          TextCell{" ", reverse_ ? Colours{pen_.background, pen_.foreground, false} : pen_};
      for (int y = (row - 1) * ch_; y < row * ch_; ++y) {
        for (int x = (column - 1) * cw_; x < column * cw_; ++x) raster_[static_cast<std::size_t>(y * kColumns * cw_ + x)] = false;
      }
    }
  }
}

// Reads a stretch of output and passes each piece on to put_text(), csi(), apc() or sixel().
// Cursor, pen and a chunked upload carry over to the next call, but an escape sequence or UTF-8
// character must be whole within one call.
void PixelTerminal::feed(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const char c = bytes[i];
    if (c != '\x1b') {
      const auto u = static_cast<unsigned char>(c);
      // Line feed and carriage return count too: the cursor is expected to move by escape
      // sequences only. The byte is reported and then still written as text.
      if (u < 0x20 || u == 0x7F) error("control byte " + std::to_string(u));
      if (latin1_) {
        if (u >= 0x80 && u < 0xA0) error("C1 control byte " + std::to_string(u));
        // In Latin-1 mode each byte is one character. With the graphics set on, 'q' (0x71) is
        // entry 18 of the table, U+2500.
        put_text(dec_graphics_ && u >= 0x5F && u <= 0x7E ? utf8(kDecGraphics[u - 0x5F]) : utf8(u));
        ++i;
        continue;
      }
      std::size_t end = i + 1;
      while (end < bytes.size() && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) ++end;  // UTF-8 continuation
      put_text(bytes.substr(i, end - i));
      i = end;
      continue;
    }
    if (i + 1 >= bytes.size()) {
      error("cut escape");
      return;
    }
    const char kind = bytes[i + 1];
    if (kind == '[') {
      std::size_t j = i + 2;
      while (j < bytes.size() && (static_cast<unsigned char>(bytes[j]) < 0x40 || bytes[j] > 0x7E)) ++j;
      if (j >= bytes.size()) {
        error("cut CSI");
        return;
      }
      csi(bytes.substr(i + 2, j - i - 2), bytes[j]);
      i = j + 1;
    } else if (kind == '_' || kind == 'P') {
      // These strings run up to ST, ESC and a backslash; their contents are not looked at before
      // the end is found.
      const std::size_t end = bytes.find("\x1b\\", i + 2);
      if (end == std::string_view::npos) {
        error("cut string");
        return;
      }
      if (kind == '_') apc(bytes.substr(i + 2, end - i - 2));
      if (kind == 'P') sixel(bytes.substr(i + 2, end - i - 2));
      i = end + 2;
    } else if (kind == '(' && i + 2 < bytes.size()) {  // G0: ASCII or DEC special graphics
      dec_graphics_ = bytes[i + 2] == '0';
      if (bytes[i + 2] != '0' && bytes[i + 2] != 'B') error("G0 designation " + std::string(1, bytes[i + 2]));
      i += 3;
    } else if (kind == 'D') {  // IND: a text scroll, only in character frames
      row_ = column_ = 0;
      i += 2;
    } else {
      error(std::string("unexpected ESC ") + kind);
      i += 2;
    }
  }
}

// Compares the terminal with the model cell by cell and draws the first cell that differs, wanted
// on the left and shown on the right; empty when all agree. Later differences are not listed.
std::string pixel_differences(const PixelTerminal& t, const ScreenState& state, int invert_row, int invert_column,
                              std::uint8_t invert_lines) {
  const int cw = t.cell_width();
  const int ch = t.cell_height();
  const auto wanted = [&](int x, int y) {
    // Scales the model's 8 x 8 cell to the terminal's: at a width of 10, pixels 0 to 9 show model
    // columns 0 0 1 2 3 4 4 5 6 7.
    const int mx = (x / cw) * 8 + (x % cw) * 8 / cw;
    const int line = (y % ch) * 8 / ch;
    const int my = (y / ch) * 8 + line;
    bool on = state.pixel(mx, my);
    // Bit n flips model line n across the whole cell, so 0xC0 inverts the lowest two lines. Rows
    // count from 1, so invert_row 0 inverts nothing.
    if (y / ch + 1 == invert_row && x / cw + 1 == invert_column && ((invert_lines >> line) & 1) != 0) on = !on;
    return on;
  };
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      bool same = true;
      for (int y = (row - 1) * ch; y < row * ch && same; ++y) {
        for (int x = (column - 1) * cw; x < column * cw && same; ++x) same = wanted(x, y) == t.pixel(x, y);
      }
      if (same) continue;
      std::string out = "cell " + std::to_string(row) + "," + std::to_string(column) + " wanted / shown:\n";
      for (int y = (row - 1) * ch; y < row * ch; ++y) {
        for (int x = (column - 1) * cw; x < column * cw; ++x) out += wanted(x, y) ? '#' : '.';
        out += "   ";
        for (int x = (column - 1) * cw; x < column * cw; ++x) out += t.pixel(x, y) ? '#' : '.';
        out += '\n';
      }
      return out;
    }
  }
  return "";
}

}  // namespace torgen::test
