// LineEditor: the state of one line entry and the actions of the editing keys.
//
// It is fed KeyEvents one at a time and edits a line of at most 255 characters in
// place on the screen, from the cell where the cursor stood when editing began. The
// text wraps at column 80 like any output (the window scrolls when it runs past the
// bottom). The screen cursor always stands on the cell of the cursor index: every
// move is made by single cell steps, and a cursor left in column 81 (wrap pending) is
// brought to column 1 of the next row by printing the character under it again and
// stepping back.
//
// Where the keys come from, waiting for them and the break itself are the
// Keyboard's business (keyboard/keyboard.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "keyboard/key_event.h"
#include "keyboard/text.h"
#include "screen/screen.h"

namespace torgen {

// A field shorter than the whole line, and Esc as a way out of it (the quiz
// program's answer field) instead of clearing the text.
struct LineField {
  std::size_t max_length = 255;
  bool escape_leaves = false;
  // Characters put in at once (a batch typed ahead, a paste) that reach past the
  // limit: the field keeps those that fit and refuses each of the others with a
  // bell, as when they are typed one by one. Otherwise the batch is refused whole
  // with one bell (torgen's line entry).
  bool keep_what_fits = false;
};

class LineEditor {
 public:
  static constexpr std::size_t kMaxLength = 255;  // characters in one line
  static constexpr std::size_t kBatch = 16;       // typed characters put in at once

  // What a key did to the entry.
  enum class Outcome : std::uint8_t {
    kEditing,  // go on reading keys
    kEnter,    // the line is done: text() holds it, the cursor is back where Enter found it
    kBreak,    // Ctrl+C or Ctrl+Break: the text is complete on the screen; end the run
    kEscape,   // Esc in a field that Esc leaves: the entry is given up
  };

  // Which typed characters the line takes.
  enum class Charset : std::uint8_t {
    kAll,         // every character (a prompted answer)
    kRecordItem,  // an item of a question set record: never the double quote, which
                  // would end the quoted item, nor character 26, the file's end mark,
                  // nor the glyph of character 10, which after character 13 would end
                  // the record's line; typed, they are refused with the bell
  };

  using Field = LineField;

  // Starts an entry at the cursor: empty text, overwrite mode, the cursor hidden.
  explicit LineEditor(Screen& screen, Charset charset = Charset::kAll, Field field = LineField{});

  // Handles one key from the key layer.
  Outcome handle(KeyEvent key);
  // Puts the typed characters held back so far into the line (when no further key waits).
  void put_pending();
  bool has_pending() const { return pending_.size() != 0; }

  // Shows the cursor in the shape for the screen mode and the insert flag, or hides it.
  void show_cursor();
  void hide_cursor();

  const Text& text() const { return text_; }
  std::size_t cursor() const { return cursor_; }
  bool insert_mode() const { return insert_; }

 private:
  // Whether the editor draws: not when standard output is redirected, where the
  // screen only passes characters through to the output.
  bool draws() const { return !screen_.redirected(); }

  void put_characters(std::string_view chars);
  // How many of `n` characters put in at the cursor the field has room for.
  std::size_t fitting(std::size_t n) const;
  void delete_range(std::size_t from, std::size_t count);
  void redraw(std::size_t from, std::size_t lost);
  void move_to(std::size_t index);
  void step_left();
  void step_right();
  void step_back();
  void settle_pending_position();
  void word_left();
  void word_right();
  Outcome enter();
  Outcome character_action(std::uint8_t code);
  Outcome extended_action(std::uint8_t scan);

  Screen& screen_;
  Charset charset_;
  Field field_;
  Text text_;
  std::size_t cursor_ = 0;
  bool insert_ = false;
  Text pending_;
};

// Whether a line of `charset` refuses the typed character `key` with the bell.
bool is_refused(LineEditor::Charset charset, KeyEvent key);

}  // namespace torgen
