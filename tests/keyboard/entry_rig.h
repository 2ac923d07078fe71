// A keyboard entry test rig: a screen state, a FakeConsole, the real Screen, the
// special-key watcher and hook, and the Keyboard on top; plus the keys tests type.
#pragma once

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "keyboard/key_event.h"
#include "keyboard/keyboard.h"
#include "screen/hook.h"
#include "screen/screen.h"
#include "errors/error.h"
#include "support/fake_console.h"
#include "support/picture.h"

namespace torgen::test {

// Keys by name, as the key layer delivers them.
namespace key {
inline constexpr KeyEvent kEnter = KeyEvent::character(13);
inline constexpr KeyEvent kBackspace = KeyEvent::character(8);
inline constexpr KeyEvent kTab = KeyEvent::character(9);
inline constexpr KeyEvent kEsc = KeyEvent::character(27);
inline constexpr KeyEvent kCtrlC = KeyEvent::character(3);
inline constexpr KeyEvent kLeft = KeyEvent::extended(scan::kLeft);
inline constexpr KeyEvent kRight = KeyEvent::extended(scan::kRight);
inline constexpr KeyEvent kHome = KeyEvent::extended(scan::kHome);
inline constexpr KeyEvent kEnd = KeyEvent::extended(scan::kEnd);
inline constexpr KeyEvent kUp = KeyEvent::extended(scan::kUp);
inline constexpr KeyEvent kIns = KeyEvent::extended(scan::kIns);
inline constexpr KeyEvent kDel = KeyEvent::extended(scan::kDel);
inline constexpr KeyEvent kF1 = KeyEvent::extended(scan::kF1);
inline constexpr KeyEvent kCtrlLeft = KeyEvent::extended(scan::kCtrlLeft);
inline constexpr KeyEvent kCtrlRight = KeyEvent::extended(scan::kCtrlRight);
inline constexpr KeyEvent kCtrlEnd = KeyEvent::extended(scan::kCtrlEnd);
// Ctrl with a letter: its control code.
constexpr KeyEvent ctrl(char letter) { return KeyEvent::character(static_cast<std::uint8_t>(letter - 'A' + 1)); }
}  // namespace key

// The keys of a text, one character key per byte.
inline std::vector<KeyEvent> chars(std::string_view text) {
  std::vector<KeyEvent> out;
  for (char c : text) out.push_back(KeyEvent::character(static_cast<std::uint8_t>(c)));
  return out;
}

// What the user sees while the editor waits for a key.
struct Seen {
  int row = 0;
  int column = 0;
  bool cursor_visible = false;
  CursorShape shape = CursorShape::kUnderline;
};

// The whole system below the flow, on a FakeConsole.
struct Rig {
  explicit Rig(bool input_console = true, bool output_console = true) : console(input_console, output_console) {}

  ScreenState state;
  FakeConsole console;
  Screen screen{state, console};
  KeyWatcher watcher;
  Hook hook{watcher, screen, console};
  Keyboard keyboard{screen, console, hook};

  // Bursts of keys: the first is typed at once, each further one when the program
  // next waits for a key (a burst is typed faster than the editor takes it). What the
  // screen showed at every wait is kept in `seen`.
  void type_bursts(std::vector<std::vector<KeyEvent>> bursts) {
    pending_bursts.assign(bursts.begin(), bursts.end());
    type_next_burst();
    console.on_idle = [this] {
      seen.push_back({state.cursor_row, state.cursor_column, state.cursor_visible, state.cursor_shape});
      type_next_burst();
    };
  }
  void type_next_burst() {
    if (pending_bursts.empty()) return;  // nothing more: the wait throws, the test fails
    for (KeyEvent k : pending_bursts.front()) console.type(k);
    pending_bursts.pop_front();
  }
  // A key as the user presses it: the watcher sees it first; only a key it passes on
  // reaches the program.
  void press(const WatchedKey& watched, KeyEvent event) {
    if (watcher.observe(watched)) console.type(event);
  }

  int beeps() const { return static_cast<int>(std::count(console.output.begin(), console.output.end(), '\a')); }
  std::string rows(int row1, int row2) const { return text_picture(state, row1, row2); }

  std::deque<std::vector<KeyEvent>> pending_bursts;
  std::vector<Seen> seen;
};

// Keys with Enter after them.
inline std::vector<KeyEvent> then_enter(std::vector<KeyEvent> keys) {
  keys.push_back(key::kEnter);
  return keys;
}

// Joins key lists.
inline std::vector<KeyEvent> operator+(std::vector<KeyEvent> a, const std::vector<KeyEvent>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace torgen::test
