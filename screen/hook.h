// The special keys: the KeyWatcher that records requests as they happen, and the
// statement hook that acts on them between the steps of the flow.
//
// Ctrl+Break ends the run ("*Break*"), Ctrl+Num Lock holds it until the next key,
// Ctrl+PrtSc switches printer echo. The watcher runs in the key input path and in
// signal handlers, so it only sets lock-free atomic flags; the flow acts on them at
// its poll points (statement_hook, the line editor's key wait, write_record).
#pragma once

#include <atomic>
#include <cstdint>

#include "console/console.h"
#include "screen/screen.h"

namespace torgen {

// One host key event as the watcher sees it, before it reaches the program.
struct WatchedKey {
  enum class Special : std::uint8_t {
    kNone,        // an ordinary key
    kPrtSc,       // the PrtSc key
    kNumLock,     // the Num Lock key (the Pause key arrives as Ctrl+Num Lock)
    kBreak,       // the Break key (shared with Scroll Lock; Ctrl+Pause arrives as Ctrl+Break)
    kIns,         // keys a pause swallows without ending it
    kCapsLock,
    kScrollLock,
    kAlt,
    kCtrl,        // modifier keys alone, which pass on during a pause
    kShift,
  };
  Special special = Special::kNone;
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool press = true;  // false for a key release
};

struct KeyWatcher {
  std::atomic<bool> event_pending{false};
  std::atomic<bool> echo_request{false};
  std::atomic<bool> pause_request{false};
  std::atomic<bool> break_request{false};
  std::atomic<bool> watcher_paused{false};

  // The watcher's rules for one key event; true when the key passes on to the program.
  bool observe(const WatchedKey& key);
  // Records a break request (the terminal's interrupt key, SIGINT). Async-signal-safe.
  void request_break();
};

class Hook {
 public:
  Hook(KeyWatcher& watcher, Screen& screen, Console& console);

  // Takes the pending requests and acts on echo and pause; notes a break. Returns
  // when no request is left and the program is not paused (a pause waits here,
  // sleeping in the console, until a key ends it).
  void poll_events();
  // poll_events, then break_program when a break is pending. Runs before every line
  // of the flow.
  void statement_hook();
  // Discards type-ahead, writes "*Break*" at the cursor and ends the run (throws
  // ProgramBreak). Never returns.
  [[noreturn]] void break_program();

  bool paused() const { return paused_; }
  bool break_pending() const { return break_pending_; }
  KeyWatcher& watcher() { return watcher_; }

 private:
  KeyWatcher& watcher_;
  Screen& screen_;
  Console& console_;
  bool paused_ = false;
  bool break_pending_ = false;
};

}  // namespace torgen
