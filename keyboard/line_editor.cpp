// The line editor's actions: putting characters in, deleting, cursor moves, word
// moves, the redraw of a changed line and the end of an entry.
#include "keyboard/line_editor.h"

#include <algorithm>

namespace torgen {

namespace {

// Control codes that are characters of the line rather than editing keys:
// Ctrl+A, D, O, P, Q, S, V, W, X, Y and Z.
bool is_line_character(std::uint8_t code) {
  if (code >= 32) return true;
  switch (code) {
    case 1: case 4: case 15: case 16: case 17: case 19:
    case 22: case 23: case 24: case 25: case 26:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Characters a question set record cannot carry: the double quote, the end mark, and
// the carriage return and line feed typed as their glyphs, either of which would end
// the record's line in the middle of an item for a reader of text lines (Enter and
// Ctrl+J stay editing keys).
bool is_refused(LineEditor::Charset charset, KeyEvent key) {
  return charset == LineEditor::Charset::kRecordItem &&
         (key.code == '"' || key.code == 26 || (key.glyph && (key.code == 10 || key.code == 13)));
}

namespace {

// Letters and digits (ASCII) make up words; every other character separates them.
bool is_word_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The editing keys that are control codes.
namespace code {
inline constexpr std::uint8_t kWordLeft = 2;    // Ctrl+B
inline constexpr std::uint8_t kBreak = 3;       // Ctrl+C
inline constexpr std::uint8_t kDeleteEnd = 5;   // Ctrl+E
inline constexpr std::uint8_t kWordRight = 6;   // Ctrl+F
inline constexpr std::uint8_t kBell = 7;        // Ctrl+G
inline constexpr std::uint8_t kBackspace = 8;   // Backspace, Ctrl+H
inline constexpr std::uint8_t kTab = 9;         // Tab, Ctrl+I
inline constexpr std::uint8_t kLineFeed = 10;   // Ctrl+J
inline constexpr std::uint8_t kHome = 11;       // Ctrl+K
inline constexpr std::uint8_t kFormFeed = 12;   // Ctrl+L
inline constexpr std::uint8_t kEnter = 13;      // Enter, Ctrl+M
inline constexpr std::uint8_t kEnd = 14;        // Ctrl+N
inline constexpr std::uint8_t kInsert = 18;     // Ctrl+R
inline constexpr std::uint8_t kNothing = 20;    // Ctrl+T
inline constexpr std::uint8_t kClear = 21;      // Ctrl+U
inline constexpr std::uint8_t kEscape = 27;     // Esc, Ctrl+[
inline constexpr std::uint8_t kRight = 28;      // Ctrl+backslash
inline constexpr std::uint8_t kLeft = 29;       // Ctrl+]
inline constexpr std::uint8_t kUp = 30;         // Ctrl+6
inline constexpr std::uint8_t kDown = 31;       // Ctrl+minus
}  // namespace code

}  // namespace

LineEditor::LineEditor(Screen& screen, Charset charset, Field field)
    : screen_(screen), charset_(charset), field_(field) {
  if (draws()) {
    settle_pending_position();
    screen_.hide_cursor();
  }
}

LineEditor::Outcome LineEditor::handle(KeyEvent key) {
  switch (key.kind) {
    case KeyEvent::Kind::kDropped:
      return Outcome::kEditing;
    case KeyEvent::Kind::kCtrlBreak:
      put_pending();
      move_to(text_.size());
      return Outcome::kBreak;
    case KeyEvent::Kind::kCharacter:
      if (is_refused(charset_, key)) {
        // Refused at the keystroke, after what was typed before it.
        put_pending();
        screen_.beep();
        return Outcome::kEditing;
      }
      if (key.glyph || is_line_character(key.code)) {
        if (pending_.size() == kBatch) put_pending();
        pending_ += static_cast<char>(key.code);
        return Outcome::kEditing;
      }
      put_pending();
      return character_action(key.code);
    case KeyEvent::Kind::kExtended:
      put_pending();
      return extended_action(key.code);
  }
  return Outcome::kEditing;
}

void LineEditor::put_pending() {
  if (pending_.empty()) return;
  Text batch;
  batch.swap(pending_);
  put_characters(batch);
}

void LineEditor::show_cursor() {
  if (!draws()) return;
  const bool text_mode = screen_.state().mode == ScreenMode::kText;
  if (text_mode) {
    screen_.show_cursor(insert_ ? CursorShape::kLowerHalf : CursorShape::kUnderline);
  } else {
    screen_.show_cursor(insert_ ? CursorShape::kLowerFourRows : CursorShape::kFullCell);
  }
}

void LineEditor::hide_cursor() {
  if (draws()) screen_.hide_cursor();
}

LineEditor::Outcome LineEditor::character_action(std::uint8_t c) {
  switch (c) {
    case code::kEnter:
      insert_ = false;
      return enter();
    case code::kBreak:
      move_to(text_.size());
      return Outcome::kBreak;
    case code::kBackspace:
      if (cursor_ > 0) {
        step_left();
        delete_range(cursor_, 1);
      } else if (!text_.empty()) {
        delete_range(0, 1);
      }
      return Outcome::kEditing;
    case code::kTab:
      put_characters(Text(8 - cursor_ % 8, ' '));
      return Outcome::kEditing;
    case code::kInsert:
      insert_ = !insert_;
      return Outcome::kEditing;
    case code::kNothing:
      return Outcome::kEditing;
    case code::kBell:
    case code::kFormFeed:
    case code::kUp:
    case code::kDown:
      screen_.beep();
      return Outcome::kEditing;
    default:
      break;
  }
  // The rest switch insert mode off.
  insert_ = false;
  switch (c) {
    case code::kLeft:
      if (cursor_ > 0) step_left();
      break;
    case code::kRight:
      if (cursor_ < text_.size()) {
        step_right();
      } else {
        put_characters(" ");
      }
      break;
    case code::kHome:
      move_to(0);
      break;
    case code::kEnd:
      move_to(text_.size());
      break;
    case code::kWordLeft:
      word_left();
      break;
    case code::kWordRight:
      word_right();
      break;
    case code::kDeleteEnd:
      delete_range(cursor_, text_.size() - cursor_);
      break;
    case code::kEscape:
      if (field_.escape_leaves) return Outcome::kEscape;
      [[fallthrough]];
    case code::kClear:
      move_to(0);
      delete_range(0, text_.size());
      break;
    case code::kLineFeed:  // nothing but the insert flag
    default:
      break;
  }
  return Outcome::kEditing;
}

LineEditor::Outcome LineEditor::extended_action(std::uint8_t key) {
  switch (key) {
    case scan::kLeft:
      return character_action(code::kLeft);
    case scan::kRight:
      return character_action(code::kRight);
    case scan::kHome:
      return character_action(code::kHome);
    case scan::kEnd:
      return character_action(code::kEnd);
    case scan::kCtrlLeft:
      return character_action(code::kWordLeft);
    case scan::kCtrlRight:
      return character_action(code::kWordRight);
    case scan::kCtrlEnd:
      return character_action(code::kDeleteEnd);
    case scan::kIns:
      return character_action(code::kInsert);
    case scan::kDel:
      if (cursor_ < text_.size()) delete_range(cursor_, 1);
      return Outcome::kEditing;
    case scan::kF11:
    case scan::kF12:
      return Outcome::kEditing;
    default:
      if (key >= scan::kF1 && key <= scan::kF10) return Outcome::kEditing;
      // Up, Down, the page keys, Alt combinations, Shift+Tab, Ctrl+PrtSc, Ctrl+2 and
      // the shifted function keys have no use here.
      screen_.beep();
      return Outcome::kEditing;
  }
}

void LineEditor::put_characters(std::string_view chars) {
  const std::size_t fit = fitting(chars.size());
  if (field_.keep_what_fits && fit < chars.size()) {
    // Those that fit go in; each of the rest is refused as if typed alone.
    if (fit > 0) put_characters(chars.substr(0, fit));
    for (std::size_t k = fit; k < chars.size(); ++k) screen_.beep();
    return;
  }
  const std::size_t n = chars.size();
  const std::size_t old_length = text_.size();
  const std::size_t first = cursor_;
  if (insert_) {
    if (old_length + n > field_.max_length) {
      screen_.beep();
      return;
    }
    text_.insert(first, chars);
  } else {
    const std::size_t reach = first + n;  // the index after the last character put in
    if (reach > old_length && reach > field_.max_length) {
      screen_.beep();
      return;
    }
    if (reach > old_length) text_.resize(reach);
    text_.replace(first, n, chars);
  }
  cursor_ = first + n;
  if (draws()) {
    redraw(first, 0);
  } else {
    // Redirected output: the characters that land at the end of the text, once.
    for (std::size_t k = 0; k < n; ++k) {
      if (first + k >= old_length) screen_.put_glyph(static_cast<std::uint8_t>(chars[k]));
    }
  }
}

std::size_t LineEditor::fitting(std::size_t n) const {
  const std::size_t limit = field_.max_length;
  if (insert_) return text_.size() >= limit ? 0 : std::min(n, limit - text_.size());
  // Overwriting: the characters up to the end of the text, or up to the limit.
  const std::size_t room = std::max(text_.size(), limit) - cursor_;
  return std::min(n, room);
}

void LineEditor::delete_range(std::size_t from, std::size_t count) {
  if (count == 0) return;
  text_.erase(from, count);
  if (draws()) redraw(from, count);
}

void LineEditor::redraw(std::size_t from, std::size_t lost) {
  // The screen cursor stands on the cell of `from`.
  for (std::size_t i = from; i < text_.size(); ++i) screen_.put_glyph(static_cast<std::uint8_t>(text_[i]));
  for (std::size_t i = 0; i < lost; ++i) screen_.put_glyph(' ');
  for (std::size_t i = cursor_; i < text_.size() + lost; ++i) step_back();
  settle_pending_position();
}

void LineEditor::move_to(std::size_t index) {
  while (cursor_ > index) step_left();
  while (cursor_ < index) step_right();
}

void LineEditor::step_left() {
  --cursor_;
  if (draws()) step_back();
}

void LineEditor::step_right() {
  if (draws()) screen_.put_glyph(static_cast<std::uint8_t>(text_[cursor_]));
  ++cursor_;
  if (draws()) settle_pending_position();
}

void LineEditor::step_back() {
  const ScreenState& state = screen_.state();
  int row = state.cursor_row;
  int column = state.cursor_column;
  if (column > ScreenState::kColumns) {
    column = ScreenState::kColumns;
  } else if (column > 1) {
    --column;
  } else {
    --row;
    column = ScreenState::kColumns;
  }
  screen_.set_cursor(row, column);
}

void LineEditor::settle_pending_position() {
  if (screen_.state().cursor_column <= ScreenState::kColumns) return;
  const char under = cursor_ < text_.size() ? text_[cursor_] : ' ';
  screen_.put_glyph(static_cast<std::uint8_t>(under));
  step_back();
}

void LineEditor::word_left() {
  std::size_t i = cursor_;
  while (i > 0 && !is_word_character(text_[i - 1])) --i;
  while (i > 0 && is_word_character(text_[i - 1])) --i;
  move_to(i);
}

void LineEditor::word_right() {
  std::size_t i = cursor_;
  while (i < text_.size() && is_word_character(text_[i])) ++i;
  while (i < text_.size() && !is_word_character(text_[i])) ++i;
  move_to(i);
}

LineEditor::Outcome LineEditor::enter() {
  const int row = screen_.state().cursor_row;
  const int column = screen_.state().cursor_column;
  move_to(text_.size());
  if (draws()) screen_.set_cursor(row, column);
  return Outcome::kEnter;
}

}  // namespace torgen
