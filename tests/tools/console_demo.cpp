// console_demo: a small program on the TerminalConsole for tests in a real pty and
// for the idle CPU benchmark.
//
// It draws a known picture straight into the screen state (title on row 1,
// "BOTTOM-END" in the last ten columns of row 25), presents it and reacts to keys:
//   q  release and exit 0          x  exit(0) without release (atexit gives back)
//   b  a bell                      e  an exception nobody catches (terminate)
//   p  one byte to the printer     c  abort()
//   d  drop the keys typed ahead   s  a segmentation fault
//   v  show the cursor, a steady block, on row 4
// A break request (SIGINT, Ctrl+Break) releases and exits 3. Every key is shown on
// row 3 ("last key: ..."), the number of keys on row 4. With standard input
// redirected each byte is a key and the end of the input exits 0.
#include <sys/mman.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "terminal/terminal_console.h"
#include "screen/hook.h"
#include "screen/screen_state.h"
#include "errors/error.h"

namespace {

using torgen::Console;
using torgen::KeyEvent;
using torgen::ScreenState;

// Writes `text` into the cells from (row, column) on, with the text attribute.
void put_text(ScreenState& screen, int row, int column, std::string_view text) {
  for (char c : text) {
    if (column > ScreenState::kColumns) break;
    screen.cell(row, column++) = torgen::Cell{static_cast<std::uint8_t>(c), torgen::kTextAttribute};
  }
}

// Blanks a row and writes `text` at its start.
void put_row(ScreenState& screen, int row, std::string_view text) {
  for (int column = 1; column <= ScreenState::kColumns; ++column) screen.cell(row, column) = torgen::Cell{};
  put_text(screen, row, 1, text);
}

// A key as the demo shows it.
std::string describe(const KeyEvent& key) {
  switch (key.kind) {
    case KeyEvent::Kind::kCharacter:
      return "character " + std::to_string(key.code);
    case KeyEvent::Kind::kExtended:
      return "extended " + std::to_string(key.code);
    case KeyEvent::Kind::kCtrlBreak:
      return "ctrl-break";
    case KeyEvent::Kind::kDropped:
      return "dropped";
  }
  return "?";
}

// The demo's state and reactions.
class Demo {
 public:
  Demo() : console_(screen_, watcher_) {
    put_text(screen_, 1, 1, "console demo: q quits, b rings, c crashes");
    put_text(screen_, 25, 71, "BOTTOM-END");
    put_row(screen_, 3, "last key: none");
    put_row(screen_, 4, "keys: 0");
  }

  // Runs until a way out; returns the exit status.
  int run() {
    if (!console_.input_is_console()) return run_redirected();
    for (;;) {
      if (watcher_.break_request.exchange(false)) return leave(3);
      const std::optional<KeyEvent> key = console_.take_key(Console::Wait::kBriefly);
      if (!key) continue;
      if (const int status = react(*key); status >= 0) return status;
    }
  }

 private:
  // Standard input redirected: one byte a key.
  int run_redirected() {
    for (;;) {
      const int byte = console_.read_input_byte();
      if (byte == Console::kEndOfInput) return leave(0);
      if (byte == Console::kInterrupted) {
        if (watcher_.break_request.exchange(false)) return leave(3);
        continue;
      }
      if (const int status = react(KeyEvent::character(static_cast<std::uint8_t>(byte))); status >= 0) return status;
    }
  }

  // Shows the key and acts on it; an exit status, or -1 to go on.
  int react(const KeyEvent& key) {
    ++count_;
    put_row(screen_, 3, "last key: " + describe(key));
    put_row(screen_, 4, "keys: " + std::to_string(count_));
    if (key.kind != KeyEvent::Kind::kCharacter) return -1;
    switch (key.code) {
      case 'q':
        return leave(0);
      case 'x':
        std::exit(0);
      case 'e':
        throw std::runtime_error("console_demo: an exception nobody catches");
      case 'c':
        std::abort();
      case 's': {
        // A store to a page that allows none: a real fault, which no sanitizer
        // intercepts before the kernel does.
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        *static_cast<volatile int*>(page) = 1;
        return -1;
      }
      case 'b':
        console_.bell();
        return -1;
      case 'd':
        console_.discard_typeahead();
        return -1;
      case 'v':
        screen_.cursor_row = 4;
        screen_.cursor_column = 1;
        screen_.cursor_shape = torgen::CursorShape::kFullCell;
        screen_.cursor_visible = true;
        return -1;
      case 'p':
        try {
          console_.printer_put('A');
          put_row(screen_, 5, "printer: ok");
        } catch (const torgen::RuntimeError& error) {
          put_row(screen_, 5, "printer: error " + std::to_string(error.number));
        }
        return -1;
      default:
        return -1;
    }
  }

  int leave(int status) {
    console_.present();
    console_.release();
    return status;
  }

  ScreenState screen_;
  torgen::KeyWatcher watcher_;
  torgen::TerminalConsole console_;
  int count_ = 0;
};

}  // namespace

int main() {
  // A local, so that exit() leaves the console to the atexit path.
  Demo demo;
  return demo.run();
}
