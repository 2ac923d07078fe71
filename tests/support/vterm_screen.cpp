// VtermScreen: the libvterm terminal emulator behind the test screen. libvterm stays
// in this file; the header shows only plain types.
#include "support/vterm_screen.h"

#include <vterm.h>

#include <algorithm>
#include <stdexcept>

#include "screen/cp437.h"

namespace torgen::test {

namespace {

// Removes trailing spaces.
std::string trim_right(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

// The emulator, its screen and what the screen callbacks have reported.
struct VtermScreen::Impl {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermScreenCallbacks callbacks{};
  int rows = 0;
  int columns = 0;
  bool cursor_visible = true;
  bool cursor_blink = true;
  int cursor_shape = VTERM_PROP_CURSORSHAPE_BLOCK;
  bool alt_screen = false;
  int bells = 0;
  bool latin1 = false;
  std::string output;

  // Records a terminal property change (cursor, alternate screen).
  static int settermprop(VTermProp prop, VTermValue* val, void* user) {
    auto* self = static_cast<Impl*>(user);
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE: self->cursor_visible = val->boolean != 0; break;
      case VTERM_PROP_CURSORBLINK: self->cursor_blink = val->boolean != 0; break;
      case VTERM_PROP_CURSORSHAPE: self->cursor_shape = val->number; break;
      case VTERM_PROP_ALTSCREEN: self->alt_screen = val->boolean != 0; break;
      default: break;
    }
    return 1;
  }
  // Counts a bell.
  static int bell(void* user) {
    ++static_cast<Impl*>(user)->bells;
    return 1;
  }
  // Collects what the terminal answers.
  static void on_output(const char* s, std::size_t len, void* user) {
    static_cast<Impl*>(user)->output.append(s, len);
  }

  // The cell at 1-based (row, column); a blank cell outside the screen.
  VTermScreenCell get(int row, int column) const {
    VTermScreenCell c{};
    if (row < 1 || row > rows || column < 1 || column > columns) return c;
    VTermPos pos{row - 1, column - 1};
    vterm_screen_get_cell(screen, pos, &c);
    return c;
  }
};

VtermScreen::VtermScreen(int rows, int columns, bool latin1) : impl_(std::make_unique<Impl>()) {
  impl_->rows = rows;
  impl_->columns = columns;
  impl_->latin1 = latin1;
  impl_->vt = vterm_new(rows, columns);
  if (impl_->vt == nullptr) throw std::runtime_error("vterm_new failed");
  vterm_set_utf8(impl_->vt, latin1 ? 0 : 1);
  vterm_output_set_callback(impl_->vt, &Impl::on_output, impl_.get());
  impl_->screen = vterm_obtain_screen(impl_->vt);
  impl_->callbacks.settermprop = &Impl::settermprop;
  impl_->callbacks.bell = &Impl::bell;
  vterm_screen_set_callbacks(impl_->screen, &impl_->callbacks, impl_.get());
  vterm_screen_enable_altscreen(impl_->screen, 1);
  vterm_screen_reset(impl_->screen, 1);
}

VtermScreen::~VtermScreen() { vterm_free(impl_->vt); }

void VtermScreen::feed(std::string_view bytes) {
  if (impl_->latin1) {
    // libvterm without UTF-8 takes 0x80..0x9F as C1 controls, but shows 0xA0..0xFF
    // with their eighth bit cleared (as ASCII). Each of those bytes goes in as its
    // Latin-1 character instead, written in UTF-8 for that moment.
    std::size_t start = 0;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
      if (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0xA0) continue;
      if (i > start) vterm_input_write(impl_->vt, bytes.data() + start, i - start);
      if (i < bytes.size()) {
        std::string ch;
        append_utf8(ch, static_cast<unsigned char>(bytes[i]));
        vterm_set_utf8(impl_->vt, 1);
        vterm_input_write(impl_->vt, ch.data(), ch.size());
        vterm_set_utf8(impl_->vt, 0);
      }
      start = i + 1;
    }
    return;
  }
  constexpr std::size_t kPiece = 64 * 1024;
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), kPiece);
    vterm_input_write(impl_->vt, bytes.data(), n);
    bytes.remove_prefix(n);
  }
}

void VtermScreen::resize(int rows, int columns) {
  impl_->rows = rows;
  impl_->columns = columns;
  vterm_set_size(impl_->vt, rows, columns);
}

std::string VtermScreen::cell(int row, int column) const {
  const VTermScreenCell c = impl_->get(row, column);
  std::string out;
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) append_utf8(out, c.chars[i]);
  return out;
}

char32_t VtermScreen::code_point(int row, int column) const {
  const VTermScreenCell c = impl_->get(row, column);
  return c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
}

std::string VtermScreen::row_text(int row) const {
  std::string out;
  for (int column = 1; column <= impl_->columns; ++column) {
    const VTermScreenCell c = impl_->get(row, column);
    if (c.chars[0] == 0) {
      // The right half of a wide character holds nothing; a blank holds nothing too.
      if (column > 1 && impl_->get(row, column - 1).width == 2) continue;
      out += ' ';
      continue;
    }
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) append_utf8(out, c.chars[i]);
  }
  return trim_right(std::move(out));
}

std::string VtermScreen::text() const {
  std::string out;
  for (int row = 1; row <= impl_->rows; ++row) {
    if (row > 1) out += '\n';
    out += row_text(row);
  }
  return out;
}

bool VtermScreen::reverse(int row, int column) const { return impl_->get(row, column).attrs.reverse != 0; }

bool VtermScreen::bold(int row, int column) const { return impl_->get(row, column).attrs.bold != 0; }

int VtermScreen::foreground(int row, int column) const {
  const VTermScreenCell c = impl_->get(row, column);
  if (VTERM_COLOR_IS_DEFAULT_FG(&c.fg)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c.fg)) return c.fg.indexed.idx;
  return -2;  // a direct RGB colour
}

int VtermScreen::background(int row, int column) const {
  const VTermScreenCell c = impl_->get(row, column);
  if (VTERM_COLOR_IS_DEFAULT_BG(&c.bg)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c.bg)) return c.bg.indexed.idx;
  return -2;
}

int VtermScreen::cursor_row() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
  return pos.row + 1;
}

int VtermScreen::cursor_column() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
  return pos.col + 1;
}

bool VtermScreen::cursor_visible() const { return impl_->cursor_visible; }
int VtermScreen::cursor_shape() const { return impl_->cursor_shape; }
bool VtermScreen::cursor_blink() const { return impl_->cursor_blink; }
bool VtermScreen::alt_screen() const { return impl_->alt_screen; }
int VtermScreen::bells() const { return impl_->bells; }

std::string VtermScreen::take_output() {
  std::string out;
  out.swap(impl_->output);
  return out;
}

}  // namespace torgen::test
