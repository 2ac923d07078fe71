// CharacterEncoder: the ScreenState as characters, one frame at a time, sending only
// the cells, colours and cursor settings that differ from what the terminal shows.
//
// The renderer keeps a picture of the terminal's 25 x 80 cells (character and
// colour), its pen colour, its cursor position, visibility and shape. A frame turns
// the screen state into the wanted picture, then sends the difference. Rows and
// columns are 1-based from the terminal's top left; anything the terminal shows
// beyond row 25 or column 80 is left alone.
//
// Bytes sent (ESC is 0x1B, CSI is ESC [, n and m decimal parameters), colours in the
// PC's look (TORGEN_COLORS=pc), then in the terminal's own (terminal/colours.h):
//   CSI 0;37;40 m   CSI 0 m      reset attributes; the text mode's cells: light grey
//                                on black, or the terminal's foreground on its background
//   CSI 0;97;40 m   CSI 0;1 m    reset attributes; the graphics mode's cells: bright
//                                white, or the foreground in bold
//   CSI 37 m        CSI 22 m     grey again (background unchanged)
//   CSI 97 m        CSI 1 m      white again
//   CSI 0;30;40 m   CSI 0;38;2;r;g;b m   reset attributes; hidden characters, under
//                                images: colour 0 on colour 0, or in the background's
//                                own colour (OSC 11) on the background
//   CSI 47 m        CSI 48;2;r;g;b m     the cursor's space among hidden characters:
//                                colour 7, or the foreground's colour (OSC 10)
//   CSI 40 m        CSI 49 m     back from the cursor's space
//   CSI H           CUP: cursor to row 1, column 1
//   CSI n H         CUP: cursor to row n, column 1
//   CSI n;m H       CUP: cursor to row n, column m
//   CSI n A / B     CUU / CUD: cursor up / down n rows (n left out when 1)
//   CSI n C / D     CUF / CUB: cursor right / left n columns (n left out when 1)
//   CSI n G         CHA: cursor to column n of its row
//   CSI n d         VPA: cursor to row n, same column
//   CSI 2 J         ED: erase the whole display (first frame and after invalidate)
//   CSI 1;24 r      DECSTBM: scrolling region rows 1..24 (the text window)
//   ESC D           IND: at the region's bottom row, scrolls the region up one row
//   CSI r           DECSTBM: scrolling region back to the whole screen
//   CSI ? 25 l      DECTCEM: hide the cursor
//   CSI ? 25 h      DECTCEM: show the cursor
//   CSI 3 SP q      DECSCUSR: blinking underline (text mode, overwrite)
//   CSI 1 SP q      DECSCUSR: blinking block (text mode, insert)
//   CSI 2 SP q      DECSCUSR: steady block (graphics mode, overwrite)
//   CSI 4 SP q      DECSCUSR: steady underline (graphics mode, insert)
//   ESC ( 0         SCS: the DEC special graphics set as G0 (Latin-1 terminals only)
//   ESC ( B         SCS: ASCII as G0 again, before the frame ends
// Screen content goes out as UTF-8 characters only, never as a control character; to
// a Latin-1 terminal as one byte a character, 0x20..0x7E or 0xA0..0xFF.
//
// Every cell is written with its background, spaces included, so that in the PC's
// look the screen is black on a terminal whose own background differs and also
// where erasing does not use the current background colour; for the same reason the rows a scroll brings
// in are written in full. The cursor is not hidden while a small frame draws (the
// frame is one write, and hiding and showing would cost 12 bytes a keystroke); it is
// hidden while a complete redraw or a scroll draws.
//
// The graphics mode is shown in characters: a cell whose 64 pixels are exactly a
// glyph of the 8 x 8 font is that character; a cell made of one-pixel lines (box
// edges and corners) is the light box-drawing character with the same connections,
// wherever in the cell the lines run, so that every box reads as a clean box; a cell
// where a line crosses other pixels is that line; anything else is the nearest glyph
// or one-eighth block by the number of differing pixels.
#include "terminal/character_encoder.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "screen/cp437.h"
#include "screen/font8x8.h"
#include "terminal/latin1.h"
#include "terminal/screen_picture.h"

namespace torgen {

namespace {

constexpr int kRows = ScreenState::kRows;
constexpr int kColumns = ScreenState::kColumns;
constexpr int kWindowBottom = 24;
constexpr std::uint8_t kGrey = 0;
constexpr std::uint8_t kWhite = 1;
constexpr std::uint8_t kCursor = 2;  // hidden characters: a space in colour 7, the cursor

// Arms of a box-drawing character: the sides of the cell its lines reach.
constexpr unsigned kLeft = 1;
constexpr unsigned kRight = 2;
constexpr unsigned kUp = 4;
constexpr unsigned kDown = 8;

// The light box-drawing character with exactly these arms; 0 for none.
char32_t box_char(unsigned arms) {
  static constexpr char32_t kByArms[16] = {
      0,        U'\u2574', U'\u2576', U'\u2500', U'\u2575', U'\u2518', U'\u2514', U'\u2534',
      U'\u2577', U'\u2510', U'\u250C', U'\u252C', U'\u2502', U'\u2524', U'\u251C', U'\u253C'};
  return kByArms[arms & 15u];
}

// The font's glyph patterns: exact lookup, and the candidates for the nearest match.
struct GlyphTables {
  std::vector<std::pair<Pattern, char32_t>> exact;    // by pattern, each once
  std::vector<std::pair<Pattern, char32_t>> nearest;  // preferred first

  // The character whose glyph is exactly `pattern`; null when none is.
  const char32_t* find(Pattern pattern) const {
    const auto it = std::lower_bound(exact.begin(), exact.end(), pattern,
                                     [](const std::pair<Pattern, char32_t>& e, Pattern p) { return e.first < p; });
    return it != exact.end() && it->first == pattern ? &it->second : nullptr;
  }

  GlyphTables() {
    // Printable ASCII first, so that where several codes share a pattern (space,
    // 0x00 and 0xFF) the ASCII character is the one shown.
    std::vector<std::uint8_t> order;
    for (int c = 0x20; c < 0x7F; ++c) order.push_back(static_cast<std::uint8_t>(c));
    for (int c = 0; c < 256; ++c) {
      if (c < 0x20 || c >= 0x7F) order.push_back(static_cast<std::uint8_t>(c));
    }
    for (const std::uint8_t code : order) {
      const Pattern p = pack(glyph(code));
      const char32_t ch = cp437_to_unicode(code);
      exact.emplace_back(p, ch);
      nearest.emplace_back(p, ch);
    }
    // Where codes share a pattern, the first in that order stays.
    const auto by_pattern = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::stable_sort(exact.begin(), exact.end(), by_pattern);
    exact.erase(std::unique(exact.begin(), exact.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                exact.end());
    // The one-eighth blocks, for lines along a cell's border.
    nearest.emplace_back(pack({0xFF, 0, 0, 0, 0, 0, 0, 0}), U'\u2594');
    nearest.emplace_back(pack({0, 0, 0, 0, 0, 0, 0, 0xFF}), U'\u2581');
    nearest.emplace_back(pack({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}), U'\u258F');
    nearest.emplace_back(pack({0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01}), U'\u2595');
  }
};

const GlyphTables& tables() {
  static const GlyphTables t;
  return t;
}

// The pixels of one cell and of its four neighbours (blank beyond the screen).
class CellPixels {
 public:
  CellPixels(const ScreenState& s, int row, int column) : s_(s), row_(row), column_(column) {
    for (int y = 0; y < 8; ++y) lines_[static_cast<std::size_t>(y)] = s.cell_line(row, column, y);
  }
  const std::array<std::uint8_t, 8>& lines() const { return lines_; }
  // Pixel (x, y) of this cell, or of the cell dr rows and dc columns away.
  bool at(int x, int y, int dr = 0, int dc = 0) const {
    const int r = row_ + dr;
    const int c = column_ + dc;
    if (r < 1 || r > kRows || c < 1 || c > kColumns) return false;
    return (s_.cell_line(r, c, y) >> (7 - x)) & 1;
  }

 private:
  const ScreenState& s_;
  int row_;
  int column_;
  std::array<std::uint8_t, 8> lines_{};
};

// The first and last set position of an 8-bit mask read from bit 7 (position 0)
// down, when the set bits form one unbroken run; false otherwise.
bool single_run(std::uint8_t mask, int& first, int& last) {
  if (mask == 0) return false;
  first = std::countl_zero(mask);
  last = 7 - std::countr_zero(mask);
  const unsigned run = (0xFFu >> first) & (0xFFu << (7 - last)) & 0xFFu;
  return run == mask;
}

// Column x of the cell as a mask, line 0 in bit 7.
std::uint8_t column_mask(const std::array<std::uint8_t, 8>& lines, int x) {
  unsigned m = 0;
  for (int y = 0; y < 8; ++y) {
    const unsigned bit = (static_cast<unsigned>(lines[static_cast<std::size_t>(y)]) >> (7 - x)) & 1u;
    m |= bit << (7 - y);
  }
  return static_cast<std::uint8_t>(m);
}

// Arms that the lines of neighbouring cells add where they meet this cell's border:
// a line of at least two pixels in the neighbour that runs up to the shared border
// and goes on in this cell. This finds the corner whose vertical edge lies on the
// cell's border, where the horizontal edge arrives from the neighbour.
unsigned border_arms(const CellPixels& p) {
  unsigned arms = 0;
  for (int i = 0; i < 8; ++i) {
    if (p.at(0, i) && p.at(7, i, 0, -1) && p.at(6, i, 0, -1)) arms |= kLeft;
    if (p.at(7, i) && p.at(0, i, 0, 1) && p.at(1, i, 0, 1)) arms |= kRight;
    if (p.at(i, 0) && p.at(i, 7, -1, 0) && p.at(i, 6, -1, 0)) arms |= kUp;
    if (p.at(i, 7) && p.at(i, 0, 1, 0) && p.at(i, 1, 1, 0)) arms |= kDown;
  }
  return arms;
}

// The arms of a cell made of exactly one horizontal and/or one vertical one-pixel
// line (meeting where both are there); 0 when the cell is something else.
unsigned line_arms(const CellPixels& p) {
  const auto& lines = p.lines();
  int used_rows = 0;
  for (int y = 0; y < 8; ++y) {
    if (lines[static_cast<std::size_t>(y)] != 0) ++used_rows;
  }
  // One horizontal line only.
  for (int y = 0; y < 8 && used_rows == 1; ++y) {
    int a = 0;
    int b = 0;
    if (lines[static_cast<std::size_t>(y)] != 0 && single_run(lines[static_cast<std::size_t>(y)], a, b)) {
      unsigned arms = (a == 0 ? kLeft : 0u) | (b == 7 ? kRight : 0u);
      if (a == b) arms = 0;  // a single pixel: it is the border's connections alone
      return arms | border_arms(p);
    }
  }
  // One vertical line only.
  for (int x = 0; x < 8; ++x) {
    const std::uint8_t col = column_mask(lines, x);
    int c = 0;
    int d = 0;
    if (col == 0 || !single_run(col, c, d)) continue;
    bool only = true;
    for (int y = 0; y < 8; ++y) {
      const auto bit = static_cast<std::uint8_t>(0x80u >> x);
      const bool in = y >= c && y <= d;
      if (lines[static_cast<std::size_t>(y)] != (in ? bit : 0)) only = false;
    }
    if (!only) break;
    const unsigned arms = (c == 0 ? kUp : 0u) | (d == 7 ? kDown : 0u);
    return (c == d ? 0u : arms) | border_arms(p);
  }
  // One horizontal and one vertical line that meet.
  for (int y = 0; y < 8; ++y) {
    int a = 0;
    int b = 0;
    if (!single_run(lines[static_cast<std::size_t>(y)], a, b)) continue;
    for (int x = a; x <= b; ++x) {
      int c = 0;
      int d = 0;
      if (!single_run(column_mask(lines, x), c, d) || y < c || y > d) continue;
      const auto bit = static_cast<std::uint8_t>(0x80u >> x);
      bool exact = true;
      for (int yy = 0; yy < 8 && exact; ++yy) {
        if (yy == y) continue;
        exact = lines[static_cast<std::size_t>(yy)] == ((yy >= c && yy <= d) ? bit : 0);
      }
      if (!exact) continue;
      const unsigned arms = (a < x ? kLeft : 0u) | (b > x ? kRight : 0u) | (c < y ? kUp : 0u) | (d > y ? kDown : 0u);
      return arms | border_arms(p);
    }
  }
  return 0;
}

// The arms of the full-length lines crossing a cell that also holds other pixels.
unsigned crossing_arms(const std::array<std::uint8_t, 8>& lines) {
  unsigned arms = 0;
  for (int i = 0; i < 8; ++i) {
    if (lines[static_cast<std::size_t>(i)] == 0xFF) arms |= kLeft | kRight;
    if (column_mask(lines, i) == 0xFF) arms |= kUp | kDown;
  }
  return arms;
}

// The nearest glyph or one-eighth block by the number of differing pixels.
char32_t nearest_char(Pattern p) {
  char32_t best = U' ';
  int best_distance = 65;
  for (const auto& [pattern, ch] : tables().nearest) {
    const int d = std::popcount(pattern ^ p);
    if (d < best_distance) {
      best_distance = d;
      best = ch;
    }
  }
  return best;
}

// One graphics cell as classified: its character, whether its pixels are exactly a
// glyph, and whether they are a lone full-width line (an underscore, or a box edge).
struct GraphicsCell {
  char32_t ch = U' ';
  bool glyph = false;     // exactly a glyph of the font
  int full_line = -1;     // the line of a one-line full-width pattern, else -1
};

// Classifies one graphics cell on its own and with its neighbours' border pixels.
GraphicsCell classify(const ScreenState& s, int row, int column) {
  const CellPixels p(s, row, column);
  const auto& lines = p.lines();
  GraphicsCell out;
  for (int y = 0; y < 8; ++y) {
    if (lines[static_cast<std::size_t>(y)] == 0xFF && pack(lines) == (Pattern{0xFF} << (8 * y))) out.full_line = y;
  }
  const Pattern pattern = pack(lines);
  if (const char32_t* ch = tables().find(pattern)) {
    out.ch = *ch;
    out.glyph = true;
    return out;
  }
  if (const unsigned arms = line_arms(p); arms != 0) {
    out.ch = box_char(arms);
  } else if (const unsigned crossing = crossing_arms(lines); crossing != 0) {
    out.ch = box_char(crossing);
  } else {
    out.ch = nearest_char(pattern);
  }
  return out;
}

// Applies a graphics row's line runs to its cells classified one by one: a run of
// full-width line glyphs ('_' is line 7 alone) that meets a box corner or edge at
// either end is that box's edge.
void line_runs(const ScreenState& s, int row, std::array<GraphicsCell, kColumns>& cells) {
  for (int c = 1; c <= kColumns;) {
    const int line = cells[static_cast<std::size_t>(c - 1)].full_line;
    if (line < 0 || !cells[static_cast<std::size_t>(c - 1)].glyph) {
      ++c;
      continue;
    }
    int end = c;
    while (end + 1 <= kColumns && cells[static_cast<std::size_t>(end)].glyph &&
           cells[static_cast<std::size_t>(end)].full_line == line) {
      ++end;
    }
    const auto meets = [&](int column, int x) {
      if (column < 1 || column > kColumns) return false;
      const GraphicsCell& n = cells[static_cast<std::size_t>(column - 1)];
      return !n.glyph && ((s.cell_line(row, column, line) >> (7 - x)) & 1);
    };
    if (meets(c - 1, 7) || meets(end + 1, 0)) {
      for (int k = c; k <= end; ++k) cells[static_cast<std::size_t>(k - 1)].ch = U'\u2500';
    }
    c = end + 1;
  }
}

// The number of UTF-8 bytes of `ch`.
std::size_t utf8_length(char32_t ch) {
  const auto u = static_cast<std::uint32_t>(ch);
  return u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
}

// CSI, an optional number (left out when it equals `omit`) and a final byte.
std::string csi(int n, char final_byte, int omit = 1) {
  std::string s = "\x1b[";
  if (n != omit) s += std::to_string(n);
  s += final_byte;
  return s;
}

std::size_t index(int row, int column) { return static_cast<std::size_t>((row - 1) * kColumns + (column - 1)); }

}  // namespace

// Builds the bytes of one frame and keeps the renderer's picture of the terminal in
// step with them.
class CharacterEncoder::FrameWriter {
 public:
  explicit FrameWriter(CharacterEncoder& r) : r_(r) {}
  // The frame's bytes, with ASCII designated again at their end.
  std::string take() {
    if (graphics_) out_ += kDecGraphicsOff;
    graphics_ = false;
    return std::move(out_);
  }
  void append(std::string_view bytes) { out_ += bytes; }

  // Moves the terminal's cursor by the shortest of CUP and the relative moves.
  void move_to(int row, int column) {
    if (r_.cursor_row_ == row && r_.cursor_column_ == column) return;
    std::string best = row == 1 && column == 1 ? std::string("\x1b[H")
                       : column == 1           ? csi(row, 'H', 0)
                                               : "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
    if (r_.cursor_row_ != 0) {
      std::string vertical;
      if (row != r_.cursor_row_) {
        const std::string rel = row > r_.cursor_row_ ? csi(row - r_.cursor_row_, 'B') : csi(r_.cursor_row_ - row, 'A');
        const std::string abs = csi(row, 'd', 0);
        vertical = rel.size() <= abs.size() ? rel : abs;
      }
      std::string horizontal;
      if (column != r_.cursor_column_) {
        const std::string rel = column > r_.cursor_column_ ? csi(column - r_.cursor_column_, 'C')
                                                           : csi(r_.cursor_column_ - column, 'D');
        const std::string abs = csi(column, 'G');
        horizontal = rel.size() <= abs.size() ? rel : abs;
      }
      if (vertical.size() + horizontal.size() < best.size()) best = vertical + horizontal;
    }
    out_ += best;
    r_.cursor_row_ = row;
    r_.cursor_column_ = column;
  }

  // Sets the pen's colour.
  void pen(std::uint8_t colour) {
    const Pens& p = r_.pens_;
    if (r_.ink_ == Ink::kHidden) {
      // One pen for all characters; the cursor's space in the colour of lit pixels.
      const int want = colour == kCursor ? kCursor : kGrey;
      if (r_.pen_ < 0) append_sgr(out_, p.hidden);
      if (r_.pen_ < 0 && want == kCursor) append_sgr(out_, p.cursor);
      if (r_.pen_ >= 0 && r_.pen_ != want) append_sgr(out_, want == kCursor ? p.cursor : p.uncursor);
      r_.pen_ = want;
      return;
    }
    if (r_.pen_ == colour) return;
    if (r_.pen_ < 0) {
      append_sgr(out_, colour == kGrey ? p.grey : p.white);
    } else {
      append_sgr(out_, colour == kGrey ? p.to_grey : p.to_white);
    }
    r_.pen_ = colour;
  }

  // Writes one cell at the cursor, which is at (row, column).
  void put(int row, int column, const Shown& cell) {
    if (cell.ch != U' ' || cell.colour == kCursor || r_.pen_ == kCursor) pen(cell.colour);
    write_char(cell.ch);
    r_.sent_[index(row, column)] = cell;
    // After column 80 the cursor waits to wrap on an 80-column terminal but stands in
    // column 81 on a wider one: unknown either way.
    if (column == kColumns) {
      r_.cursor_row_ = 0;
      r_.cursor_column_ = 0;
    } else {
      r_.cursor_column_ = column + 1;
    }
  }

  // Sends every cell of `want` that differs from what the terminal shows, row by
  // row, writing over a few unchanged cells where that is shorter than a move. Only
  // the rows marked in `rows` can differ.
  void draw(const ShownScreen& want, const std::array<bool, kRows>& rows) {
    for (int row = 1; row <= kRows; ++row) {
      if (!rows[static_cast<std::size_t>(row - 1)]) continue;
      for (int column = 1; column <= kColumns; ++column) {
        if (want[index(row, column)] == r_.sent_[index(row, column)]) continue;
        if (r_.cursor_row_ == row && r_.cursor_column_ < column && r_.cursor_column_ > 0) {
          std::size_t fill = 0;
          bool same_pen = true;
          bool graphics = graphics_;
          for (int c = r_.cursor_column_; c < column; ++c) {
            const Shown& w = want[index(row, c)];
            fill += char_length(w.ch, graphics);
            same_pen = same_pen && (w.ch == U' ' || w.colour == r_.pen_);
          }
          const std::size_t move = csi(column - r_.cursor_column_, 'C').size();
          if (same_pen && fill <= move) {
            for (int c = r_.cursor_column_; c < column; ++c) put(row, c, want[index(row, c)]);
          }
        }
        move_to(row, column);
        put(row, column, want[index(row, column)]);
      }
    }
  }

  // Scrolls rows 1..24 up by `k` rows in the terminal and in the picture; the rows
  // brought in are unknown (the terminal may fill them with its own background).
  void scroll_window(int k) {
    out_ += "\x1b[1;24r\x1b[24H";
    for (int i = 0; i < k; ++i) out_ += "\x1b" "D";
    out_ += "\x1b[r";
    r_.cursor_row_ = 0;  // DECSTBM homes the cursor on most terminals, not on all
    r_.cursor_column_ = 0;
    for (int row = 1; row <= kWindowBottom; ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        r_.sent_[index(row, column)] = row + k <= kWindowBottom ? r_.sent_[index(row + k, column)] : Shown{};
      }
    }
  }

  // Writes one character: UTF-8, or for a Latin-1 terminal its byte there, with
  // the DEC special graphics set designated or ASCII again where the byte needs it.
  void write_char(char32_t ch) {
    if (!r_.latin1_) {
      append_utf8(out_, ch);
      return;
    }
    const Latin1Glyph g = latin1_glyph(ch);
    if (switches(g, graphics_)) out_ += g.graphics ? kDecGraphicsOn : kDecGraphicsOff;
    out_ += static_cast<char>(g.byte);
  }

  // The bytes write_char sends for `ch` with the set `graphics` in G0 (updated).
  std::size_t char_length(char32_t ch, bool& graphics) const {
    if (!r_.latin1_) return utf8_length(ch);
    const Latin1Glyph g = latin1_glyph(ch);
    return switches(g, graphics) ? 1 + kDecGraphicsOn.size() : 1;
  }

 private:
  // Whether `g` needs the other set in G0 than `graphics`; updates `graphics`. The
  // bytes both sets share (0x20..0x5E) and Latin-1's (0xA0..0xFF) need no switch.
  static bool switches(const Latin1Glyph& g, bool& graphics) {
    if (g.graphics == graphics || (!g.graphics && !differs_in_dec_graphics(g.byte))) return false;
    graphics = g.graphics;
    return true;
  }

  CharacterEncoder& r_;
  std::string out_;
  bool graphics_ = false;  // a Latin-1 terminal has the DEC special graphics set in G0
};

namespace {

// The number of cells of rows 1..24 that would differ after scrolling the shown
// rows up by k (k = 0: no scroll), counting the rows brought in as all different.
int window_difference(const auto& want, const auto& sent, int k) {
  int n = 0;
  for (int row = 1; row <= kWindowBottom; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      if (row + k > kWindowBottom || !(want[index(row, column)] == sent[index(row + k, column)])) ++n;
    }
  }
  return n;
}

// The number of cells of rows 1..24 that differ, looking only at the rows marked in
// `rows` (the others are the same).
int marked_difference(const auto& want, const auto& sent, const std::array<bool, kRows>& rows) {
  int n = 0;
  for (int row = 1; row <= kWindowBottom; ++row) {
    if (!rows[static_cast<std::size_t>(row - 1)]) continue;
    for (int column = 1; column <= kColumns; ++column) {
      if (!(want[index(row, column)] == sent[index(row, column)])) ++n;
    }
  }
  return n;
}

}  // namespace

// The picture is kept from frame to frame with what it was made from. A text cell
// depends on its own code only. A graphics cell depends on its own pixels and on
// those of the four cells beside, above and below it (the border rules), and a
// row's line runs on the cells of that row: so the cells whose pixels changed and
// their four neighbours are classified again, then the line runs of their rows.
void CharacterEncoder::update_picture(const ScreenState& state, std::array<bool, kRows>& changed) {
  const bool full = !picture_valid_ || picture_mode_ != state.mode;
  const auto set = [&](int row, int column, char32_t ch, std::uint8_t colour) {
    // A blank looks the same in both colours; hidden characters have one colour.
    const Shown cell{ch, ch == U' ' || ink_ == Ink::kHidden ? kGrey : colour};
    Shown& old = picture_[index(row, column)];
    if (old == cell) return;
    old = cell;
    changed[static_cast<std::size_t>(row - 1)] = true;
  };

  if (state.mode == ScreenMode::kText) {
    for (int row = 1; row <= kRows; ++row) {
      static_assert(std::has_unique_object_representations_v<Cell>);  // equal cells, equal bytes
      const std::size_t first = index(row, 1);
      if (!full && std::memcmp(&state.cells[first], &picture_cells_[first], kColumns * sizeof(Cell)) == 0) continue;
      for (int column = 1; column <= kColumns; ++column) {
        const Cell& cell = state.cells[index(row, column)];
        if (!full && cell == picture_cells_[index(row, column)]) continue;
        set(row, column, cp437_to_unicode(cell.code), kGrey);
      }
      std::memcpy(&picture_cells_[first], &state.cells[first], kColumns * sizeof(Cell));
    }
  } else {
    // The cells to classify again.
    std::array<bool, kCells> stale{};
    std::array<bool, kRows> stale_row{};
    const auto mark = [&](int row, int column) {
      if (row < 1 || row > kRows || column < 1 || column > kColumns) return;
      stale[index(row, column)] = true;
      stale_row[static_cast<std::size_t>(row - 1)] = true;
    };
    constexpr std::ptrdiff_t kRowBytes = 8 * ScreenState::kBytesPerPixelRow;
    for (int row = 1; row <= kRows; ++row) {
      const std::ptrdiff_t first = (row - 1) * kRowBytes;
      const auto now = state.pixels.begin() + first;
      const auto before = picture_pixels_.begin() + first;
      if (!full && std::equal(now, now + kRowBytes, before)) continue;
      for (int column = 1; column <= kColumns; ++column) {
        bool same = !full;
        for (int y = 0; y < 8 && same; ++y) {
          const auto at = static_cast<std::size_t>(y * ScreenState::kBytesPerPixelRow + column - 1);
          same = now[static_cast<std::ptrdiff_t>(at)] == before[static_cast<std::ptrdiff_t>(at)];
        }
        if (same) continue;
        mark(row, column);
        mark(row, column - 1);
        mark(row, column + 1);
        mark(row - 1, column);
        mark(row + 1, column);
      }
      std::copy(now, now + kRowBytes, before);
    }
    std::array<GraphicsCell, kColumns> cells{};
    for (int row = 1; row <= kRows; ++row) {
      if (!stale_row[static_cast<std::size_t>(row - 1)]) continue;
      for (int column = 1; column <= kColumns; ++column) {
        const std::size_t i = index(row, column);
        if (stale[i]) {
          const GraphicsCell g = classify(state, row, column);
          cell_char_[i] = g.ch;
          cell_line_[i] = g.glyph ? static_cast<std::int8_t>(g.full_line) : kNotGlyph;
        }
        GraphicsCell& c = cells[static_cast<std::size_t>(column - 1)];
        c.ch = cell_char_[i];
        c.glyph = cell_line_[i] != kNotGlyph;
        c.full_line = c.glyph ? cell_line_[i] : -1;
      }
      line_runs(state, row, cells);
      for (int column = 1; column <= kColumns; ++column) {
        set(row, column, cells[static_cast<std::size_t>(column - 1)].ch, kWhite);
      }
    }
  }
  picture_valid_ = true;
  picture_mode_ = state.mode;
}

std::string CharacterEncoder::frame(const ScreenState& state) {
  // The wanted picture, and the rows where it differs from the last frame's; while
  // the terminal is valid it shows the last frame's picture.
  std::array<bool, kRows> rows{};
  if (cursor_cell_ < kCells) {  // the cursor's space of the last frame is a blank again
    picture_[cursor_cell_] = Shown{U' ', kGrey};
    rows[cursor_cell_ / kColumns] = true;
    cursor_cell_ = kCells;
  }
  update_picture(state, rows);
  if (ink_ == Ink::kHidden && state.mode == ScreenMode::kGraphics && state.cursor_visible &&
      state.cursor_shape == CursorShape::kFullCell &&
      cell_pattern(state, state.cursor_row, std::min(state.cursor_column, kColumns)) == 0) {
    // A block cursor on a blank cell: a space in colour 7, so that images need not
    // show it.
    cursor_cell_ = index(state.cursor_row, std::min(state.cursor_column, kColumns));
    picture_[cursor_cell_] = Shown{U' ', kCursor};
    rows[cursor_cell_ / kColumns] = true;
  }
  const ShownScreen& want = picture_;

  FrameWriter w(*this);
  if (!valid_) {
    // Complete redraw: hide the cursor, reset the attributes, erase, then every cell.
    w.append("\x1b[?25l");
    if (latin1_) w.append(kDecGraphicsOff);  // whatever a way out left designated
    pen_ = -1;
    w.pen(kGrey);
    w.append("\x1b[H\x1b[2J");
    cursor_row_ = 1;
    cursor_column_ = 1;
    cursor_shown_ = false;
    shape_known_ = false;
    sent_.fill(Shown{});
    valid_ = true;
    rows.fill(true);
    w.draw(want, rows);
  } else {
    // A scroll of the text window, when it saves more than it costs.
    int best_k = 0;
    int best = marked_difference(want, sent_, rows);
    if (best > kColumns && ink_ == Ink::kShown) {  // images would not scroll along
      for (int k = 1; k < kWindowBottom; ++k) {
        const int d = window_difference(want, sent_, k);
        if (d + 8 < best) {
          best = d;
          best_k = k;
        }
      }
    }
    if (best_k > 0) {
      if (cursor_shown_) {
        w.append("\x1b[?25l");
        cursor_shown_ = false;
      }
      w.scroll_window(best_k);
      rows.fill(true);
    }
    if (!state.cursor_visible && cursor_shown_) {
      w.append("\x1b[?25l");
      cursor_shown_ = false;
    }
    w.draw(want, rows);
  }

  if (state.cursor_visible && ink_ == Ink::kShown) {
    w.move_to(state.cursor_row, std::min(state.cursor_column, kColumns));
    if (!shape_known_ || shape_ != state.cursor_shape) {
      w.append("\x1b[" + std::to_string(decscusr(state.cursor_shape)) + " q");
      shape_ = state.cursor_shape;
      shape_known_ = true;
    }
    if (!cursor_shown_) {
      w.append("\x1b[?25h");
      cursor_shown_ = true;
    }
  }
  return w.take();
}

}  // namespace torgen
