// Keyboard entry: key polling, the line editor, whole-line entry and prompted answers.
#pragma once

#include <optional>
#include <string_view>

#include "console/console.h"
#include "keyboard/line_editor.h"
#include "keyboard/text.h"
#include "screen/hook.h"
#include "screen/screen.h"

namespace torgen {

class Keyboard {
 public:
  Keyboard(Screen& screen, Console& console, Hook& hook);

  // The waiting key without waiting: empty when none (or a dropped key), one
  // character for a character key, 0 and the scan code for an extended key.
  // Redirected standard input: one byte, waiting for it; at the end of the input the
  // run ends normally (throws ProgramEnd). A line end (CR, LF or CR LF) is one
  // carriage return.
  Text poll_key();
  // Edits one line of at most 255 characters in place at the cursor; returns it when
  // Enter is pressed. Redirected input: bytes as keys, a line end (CR, LF or CR LF)
  // as Enter, error 62 at the end.
  Text edit_line(LineEditor::Charset charset = LineEditor::Charset::kAll);
  // edit_line in a field of `field.max_length` characters; nothing when Esc leaves it.
  std::optional<Text> edit_field(LineEditor::Field field);
  // edit_line, new_line, and the whole line into `target` as typed: an item of a
  // question set record, so the double quote and character 26 are refused.
  void read_line(Text& target);
  // "? ", edit_line, new_line, and one item of the line into `target`; "Redo from
  // start" and again for a line that holds more than one item.
  void read_answer(Text& target);

 private:
  std::optional<Text> edit_field(LineEditor::Charset charset, LineEditor::Field field);

  Screen& screen_;
  Console& console_;
  Hook& hook_;
  bool after_return_ = false;  // the last redirected byte read was a carriage return
};

// The item rules of read_answer: the one item of `line`, or false when the line holds
// more than one ("Redo from start").
bool take_item(std::string_view line, Text& item);

}  // namespace torgen
