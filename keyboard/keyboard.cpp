// Keyboard entry: poll_key, the line editor's key wait, read_line, read_answer and
// the item rules of a prompted answer.
//
// Keys come from the console, or, when standard input is redirected, as bytes from
// standard input. Redirected input takes DOS (CR LF), Linux (LF) and CR-only text
// alike: a line feed that does not follow a carriage return comes as a carriage
// return, the Enter key, and one that follows it is dropped, so every line end is one
// Enter, in line entry and in the key waits. While the editor waits for a key the special keys are polled, so a
// break ends the run in the middle of typing.
#include "keyboard/keyboard.h"

#include <algorithm>

#include "keyboard/line_editor.h"
#include "errors/error.h"

namespace torgen {

namespace {

constexpr std::string_view kRedoFromStart = "Redo from start";

// Blanks between items: space, tab and line feed.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The next byte of redirected input with the line-end rule; kEndOfInput or
// kInterrupted as the console gives them.
int read_redirected(Console& console, bool& after_return) {
  for (;;) {
    const int byte = console.read_input_byte();
    if (byte < 0) return byte;
    const bool second_half = byte == '\n' && after_return;
    after_return = byte == '\r';
    if (second_half) continue;
    return byte == '\n' ? '\r' : byte;
  }
}

// Outputs the text character by character with put_char.
void put_text(Screen& screen, std::string_view text) {
  for (char c : text) screen.put_char(static_cast<std::uint8_t>(c));
}

// The line editor's key wait, with its cursor shown: the next key, or the next byte
// of redirected input as a key. While nothing is there the special keys are polled; a
// break found then ends the run at once. The cursor is hidden again however the wait
// ends, before "*Break*" or an error report is written. `after_return`: whether the
// last redirected byte was a carriage return.
KeyEvent next_key(Console& console, Hook& hook, LineEditor& editor, bool& after_return) {
  editor.show_cursor();
  for (;;) {
    if (console.input_is_console()) {
      if (const std::optional<KeyEvent> key = console.take_key(Console::Wait::kInLine)) {
        editor.hide_cursor();
        return *key;
      }
    } else {
      const int byte = read_redirected(console, after_return);
      if (byte == Console::kEndOfInput) {
        editor.hide_cursor();
        raise_error(err::kInputPastEnd);
      }
      if (byte >= 0) {
        editor.hide_cursor();
        return KeyEvent::character(byte == 0 ? 254 : static_cast<std::uint8_t>(byte));
      }
    }
    // Nothing there yet: act on the special keys meanwhile.
    hook.poll_events();
    if (hook.break_pending()) {
      editor.hide_cursor();
      hook.break_program();
    }
  }
}

}  // namespace

Keyboard::Keyboard(Screen& screen, Console& console, Hook& hook)
    : screen_(screen), console_(console), hook_(hook) {}

Text Keyboard::poll_key() {
  if (!console_.input_is_console()) {
    const int byte = read_redirected(console_, after_return_);
    if (byte == Console::kEndOfInput) throw ProgramEnd{};
    if (byte == Console::kInterrupted) return {};
    return Text(1, static_cast<char>(byte));
  }
  // Brief sleep when nothing is there, so a key-wait loop of the flow does not spin.
  Console::Wait wait = Console::Wait::kBriefly;
  for (;;) {
    const std::optional<KeyEvent> key = console_.take_key(wait);
    if (!key) return {};
    switch (key->kind) {
      case KeyEvent::Kind::kDropped:
        return {};
      case KeyEvent::Kind::kCtrlBreak:
        wait = Console::Wait::kNo;  // discarded; look again for the next key
        continue;
      case KeyEvent::Kind::kCharacter:
        return Text(1, static_cast<char>(key->code));
      case KeyEvent::Kind::kExtended:
        return Text{'\0', static_cast<char>(key->code)};
    }
  }
}

Text Keyboard::edit_line(LineEditor::Charset charset) { return *edit_field(charset, LineField{}); }

std::optional<Text> Keyboard::edit_field(LineEditor::Field field) {
  return edit_field(LineEditor::Charset::kAll, field);
}

std::optional<Text> Keyboard::edit_field(LineEditor::Charset charset, LineEditor::Field field) {
  LineEditor editor(screen_, charset, field);
  for (;;) {
    if (editor.has_pending() && !console_.key_waiting()) editor.put_pending();
    const KeyEvent key = next_key(console_, hook_, editor, after_return_);
    switch (editor.handle(key)) {
      case LineEditor::Outcome::kEditing:
        break;
      case LineEditor::Outcome::kEnter:
        return editor.text();
      case LineEditor::Outcome::kEscape:
        return std::nullopt;
      case LineEditor::Outcome::kBreak:
        hook_.break_program();
    }
    // A special key noted with this key (Ctrl+PrtSc switching printer echo) takes
    // effect before the next key goes into the line, however fast the keys come.
    hook_.poll_events();
    if (hook_.break_pending()) hook_.break_program();
  }
}

void Keyboard::read_line(Text& target) {
  const Text line = edit_line(LineEditor::Charset::kRecordItem);
  screen_.new_line();
  assign_text(target, line);
}

void Keyboard::read_answer(Text& target) {
  for (;;) {
    put_text(screen_, "? ");
    const Text line = edit_line();
    screen_.new_line();
    try {
      Text item;
      if (take_item(line, item)) {
        assign_text(target, item);
        return;
      }
    } catch (const RuntimeError& error) {
      // Making the item's text failed: the message, then a new attempt.
      screen_.new_line();
      put_text(screen_, error_text(error.number));
    }
    screen_.new_line();
    put_text(screen_, kRedoFromStart);
    screen_.new_line();
  }
}

bool take_item(std::string_view line, Text& item) {
  std::size_t i = 0;
  while (i < line.size() && is_blank(line[i])) ++i;
  std::string_view found;
  if (i < line.size() && line[i] == '"') {
    const std::size_t open = i + 1;
    const std::size_t close = line.find('"', open);
    if (close == std::string_view::npos) {
      found = line.substr(open);
      i = line.size();
    } else {
      found = line.substr(open, close - open);
      i = close + 1;
      while (i < line.size() && is_blank(line[i])) ++i;
    }
  } else {
    const std::size_t comma = std::min(line.find(',', i), line.size());
    found = line.substr(i, comma - i);
    while (!found.empty() && found.back() == ' ') found.remove_suffix(1);
    i = comma;
  }
  if (i != line.size()) return false;
  assign_text(item, found);
  return true;
}

}  // namespace torgen
