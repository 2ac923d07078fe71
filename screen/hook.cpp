// The KeyWatcher's rules for the special keys and the Hook that acts on its requests
// at the poll points of the flow.
//
// The watcher only stores flags (a request first, then event_pending), so it is safe
// in the key input path and in signal handlers. poll_events takes event_pending with
// one exchange; with no special key pressed that is all a statement costs.
#include "screen/hook.h"

#include "errors/error.h"

namespace torgen {

namespace {

// Records one request: the request flag first, then event_pending, so a poll that
// sees event_pending also sees the request.
void raise_request(KeyWatcher& watcher, std::atomic<bool>& request) {
  request.store(true, std::memory_order_release);
  watcher.event_pending.store(true, std::memory_order_release);
}

// Takes `request` if it is set: clears it and sets event_pending again, since more
// requests may be left.
bool take_request(KeyWatcher& watcher, std::atomic<bool>& request) {
  if (!request.load(std::memory_order_acquire)) return false;
  request.store(false, std::memory_order_relaxed);
  watcher.event_pending.store(true, std::memory_order_relaxed);
  return true;
}

}  // namespace

bool KeyWatcher::observe(const WatchedKey& key) {
  using Special = WatchedKey::Special;
  const bool paused = watcher_paused.load(std::memory_order_acquire);

  if (key.press && key.ctrl) {
    switch (key.special) {
      case Special::kPrtSc:
        // The key itself goes on to the program (unless a pause swallows it below).
        raise_request(*this, echo_request);
        break;
      case Special::kNumLock:
        if (!key.alt && !paused) raise_request(*this, pause_request);
        return false;
      case Special::kBreak:
        if (key.alt) break;  // no request; the key is treated as any other below
        raise_request(*this, paused ? pause_request : break_request);
        return false;
      default:
        break;
    }
  }

  if (paused) {
    switch (key.special) {
      case Special::kCtrl:
      case Special::kShift:
        return true;
      case Special::kIns:
      case Special::kCapsLock:
      case Special::kNumLock:
      case Special::kScrollLock:
      case Special::kBreak:  // the Break key is the Scroll Lock key
      case Special::kAlt:
        return false;
      default:
        raise_request(*this, pause_request);
        return false;
    }
  }
  return true;
}

void KeyWatcher::request_break() { raise_request(*this, break_request); }

Hook::Hook(KeyWatcher& watcher, Screen& screen, Console& console)
    : watcher_(watcher), screen_(screen), console_(console) {}

void Hook::poll_events() {
  for (;;) {
    if (watcher_.event_pending.exchange(false, std::memory_order_acq_rel)) {
      if (take_request(watcher_, watcher_.echo_request)) {
        screen_.printer_echo = !screen_.printer_echo;
        continue;
      }
      if (take_request(watcher_, watcher_.pause_request)) {
        watcher_.watcher_paused.store(!watcher_.watcher_paused.load(std::memory_order_relaxed),
                                      std::memory_order_release);
        paused_ = !paused_;
        continue;
      }
      if (take_request(watcher_, watcher_.break_request)) {
        // The pause ends for the watcher too, or it would swallow the key that
        // answers the key prompt at the end of the run.
        break_pending_ = true;
        paused_ = false;
        watcher_.watcher_paused.store(false, std::memory_order_release);
      }
    }
    if (!paused_) return;
    // Held: sleep in the console until input or a signal brings the next request.
    console_.pump(Console::Wait::kForInput);
  }
}

void Hook::statement_hook() {
  poll_events();
  if (break_pending_) {
    break_pending_ = false;
    break_program();
  }
}

void Hook::break_program() {
  console_.discard_typeahead();
  screen_.console_write("*Break*");
  throw ProgramBreak{};
}

}  // namespace torgen
