// The special keys: the KeyWatcher's rules, and what poll_events, statement_hook and
// break_program make of its requests.
#include "screen/hook.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "screen/screen.h"
#include "errors/error.h"
#include "support/fake_console.h"
#include "support/picture.h"

namespace torgen::test {
namespace {

using Special = WatchedKey::Special;

// Member order matters: the tests build expected values by position as echo, pause, break. The
// defaulted comparison checks all three flags at once, so a request that should not have been set
// fails a test just as a missing one does.
struct Requests {
  bool echo, pause, brk;
  friend bool operator==(const Requests&, const Requests&) = default;
};

// Copies the flags out without clearing them. event_pending is left out, and tests that care about
// it check it separately.
Requests requests(const KeyWatcher& w) { return {w.echo_request, w.pause_request, w.break_request}; }

// Each row shows one key event to a fresh watcher and checks what observe returns, which requests
// it leaves and whether event_pending agrees. No Hook takes part, so the requests stay exactly as
// the watcher set them.
TEST(KeyWatcherTest, Rules) {
  struct Case {
    const char* name;
    // Given in the order special key, Ctrl, Alt, Shift, pressed.
    WatchedKey key;
    // The pause state the watcher is put in before it sees the key.
    bool paused;
    // What observe must return: true when the key goes on to the program, false when it is
    // swallowed.
    bool passes;
    Requests set;
  };
  constexpr bool kPress = true, kRelease = false;
  // In the paused rows the pause request means that the pause is to end. So Ctrl+Break while
  // paused expects {false, true, false}, a pause request and no break, while Ctrl+Num Lock is
  // swallowed and requests nothing. An ordinary key ends the pause on its release as well as on
  // its press.
  const Case cases[] = {
      {"ordinary key", {Special::kNone, false, false, false, kPress}, false, true, {false, false, false}},
      {"Ctrl+PrtSc", {Special::kPrtSc, true, false, false, kPress}, false, true, {true, false, false}},
      {"PrtSc alone", {Special::kPrtSc, false, false, false, kPress}, false, true, {false, false, false}},
      {"Ctrl+Num Lock", {Special::kNumLock, true, false, false, kPress}, false, false, {false, true, false}},
      {"Ctrl+Alt+Num Lock", {Special::kNumLock, true, true, false, kPress}, false, false, {false, false, false}},
      {"Num Lock alone", {Special::kNumLock, false, false, false, kPress}, false, true, {false, false, false}},
      {"Ctrl+Num Lock released", {Special::kNumLock, true, false, false, kRelease}, false, true,
       {false, false, false}},
      {"Ctrl+Break", {Special::kBreak, true, false, false, kPress}, false, false, {false, false, true}},
      {"Ctrl+Alt+Break", {Special::kBreak, true, true, false, kPress}, false, true, {false, false, false}},
      {"Ctrl+Shift+Break", {Special::kBreak, true, false, true, kPress}, false, false, {false, false, true}},
      // While paused.
      {"paused: Ctrl+PrtSc", {Special::kPrtSc, true, false, false, kPress}, true, false, {true, true, false}},
      {"paused: Ctrl+Num Lock", {Special::kNumLock, true, false, false, kPress}, true, false, {false, false, false}},
      {"paused: Ctrl+Break", {Special::kBreak, true, false, false, kPress}, true, false, {false, true, false}},
      {"paused: Ctrl+Alt+Break", {Special::kBreak, true, true, false, kPress}, true, false, {false, false, false}},
      {"paused: Ctrl", {Special::kCtrl, true, false, false, kPress}, true, true, {false, false, false}},
      {"paused: Shift released", {Special::kShift, false, false, true, kRelease}, true, true, {false, false, false}},
      {"paused: Ins", {Special::kIns, false, false, false, kPress}, true, false, {false, false, false}},
      {"paused: Caps Lock", {Special::kCapsLock, false, false, false, kPress}, true, false, {false, false, false}},
      {"paused: Num Lock", {Special::kNumLock, false, false, false, kPress}, true, false, {false, false, false}},
      {"paused: Scroll Lock", {Special::kScrollLock, false, false, false, kPress}, true, false,
       {false, false, false}},
      {"paused: Alt", {Special::kAlt, false, true, false, kPress}, true, false, {false, false, false}},
      {"paused: a key", {Special::kNone, false, false, false, kPress}, true, false, {false, true, false}},
      {"paused: a key released", {Special::kNone, false, false, false, kRelease}, true, false, {false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyWatcher watcher;
    // Set by hand, because no Hook is here to act on a pause request.
    watcher.watcher_paused = c.paused;
    EXPECT_EQ(watcher.observe(c.key), c.passes);
    EXPECT_EQ(requests(watcher), c.set);
    // event_pending must be set exactly when some request is. Swallowing a key is not enough:
    // Ctrl+Alt+Num Lock returns false and still leaves it clear.
    EXPECT_EQ(watcher.event_pending.load(), c.set.echo || c.set.pause || c.set.brk);
  }
}

// A break can also arrive without any key. It must set event_pending just as Ctrl+Break does.
TEST(KeyWatcherTest, RequestBreakSetsTheBreakRequest) {
  KeyWatcher watcher;
  watcher.request_break();
  EXPECT_EQ(requests(watcher), (Requests{false, false, true}));
  EXPECT_TRUE(watcher.event_pending);
}

// The members not named here keep their defaults. The tests below rely on the default being a
// press, since a released Ctrl+Num Lock requests nothing.
constexpr WatchedKey kCtrlPrtSc{Special::kPrtSc, true};
constexpr WatchedKey kCtrlNumLock{Special::kNumLock, true};
constexpr WatchedKey kCtrlBreak{Special::kBreak, true};
constexpr WatchedKey kOrdinary{};

// Ties a watcher, a screen and a fake console to one Hook. Tests press keys, then call the hook as
// a running program would. Where the hook is expected to sleep, when_waiting supplies what the
// user does meanwhile.
class HookTest : public ::testing::Test {
 protected:
  // The user's actions, one each time the program sleeps in the console.
  void when_waiting(std::vector<std::function<void()>> actions) {
    actions_ = std::move(actions);
    console_.on_idle = [this] {
      // Turns a wait that would never end into a test failure instead of a hang.
      if (next_ == actions_.size()) throw std::runtime_error("the program waits and the user does nothing more");
      // The index moves on before the action runs, so next_ counts the sleeps answered so far.
      actions_[next_++]();
    };
  }
  // A key as the user presses it: the watcher first, then the program's queue (the
  // modifier keys alone make no key).
  void press(const WatchedKey& key) {
    // Needed because observe lets Ctrl and Shift through even during a pause, and queuing a key
    // for them would leave one the user never typed.
    const bool modifier = key.special == Special::kCtrl || key.special == Special::kShift || key.special == Special::kAlt;
    // observe comes first so that the watcher sees modifiers too. The letter is arbitrary: the
    // tests only count queued keys.
    if (watcher_.observe(key) && !modifier) console_.type(KeyEvent::character('k'));
  }

  // Declaration order is construction order: the screen takes the state and console, and the hook
  // takes the watcher, screen and console, so each must come after what it refers to.
  ScreenState state_;
  FakeConsole console_;
  Screen screen_{state_, console_};
  KeyWatcher watcher_;
  Hook hook_{watcher_, screen_, console_};
  std::vector<std::function<void()>> actions_;
  std::size_t next_ = 0;
};

TEST_F(HookTest, NoSpecialKeyLeavesNoTrace) {
  const ScreenState before = state_;
  hook_.statement_hook();
  hook_.statement_hook();
  EXPECT_EQ(state_.cells, before.cells);
  EXPECT_EQ(state_.cursor_row, before.cursor_row);
  EXPECT_EQ(state_.cursor_column, before.cursor_column);
  EXPECT_EQ(console_.output, "");
  EXPECT_EQ(console_.frames, 0);
  EXPECT_FALSE(screen_.printer_echo);
}

// The echo request is a flag, not a count: two presses before one poll flip the echo once, and a
// press after that poll flips it back. HI therefore reaches the printer and NO only the screen,
// which ends up showing HINO.
TEST_F(HookTest, CtrlPrtScTwiceBeforeAPollFlipsOnce) {
  press(kCtrlPrtSc);
  press(kCtrlPrtSc);
  hook_.statement_hook();
  EXPECT_TRUE(screen_.printer_echo);
  screen_.print_text("HI");
  EXPECT_EQ(console_.printer, "HI");
  press(kCtrlPrtSc);
  hook_.statement_hook();
  EXPECT_FALSE(screen_.printer_echo);
  screen_.print_text("NO");
  EXPECT_EQ(console_.printer, "HI");
  EXPECT_EQ(text_picture(state_, 1, 1), "HINO");
}

TEST_F(HookTest, PauseHoldsUntilTheNextKeyWhichIsSwallowed) {
  press(kCtrlNumLock);
  bool held = false;
  // Runs while statement_hook has not yet returned, so it sees the pause from the inside.
  when_waiting({[&] { held = hook_.paused(); },  // the user waits a moment
                [&] { press({Special::kShift, false, false, true}); },  // passes, the pause goes on
                [&] { press(kOrdinary); }});
  hook_.statement_hook();
  EXPECT_TRUE(held);
  EXPECT_FALSE(hook_.paused());
  // The watcher's own flag has to be cleared along with the hook's, or it would go on swallowing
  // keys.
  EXPECT_FALSE(watcher_.watcher_paused);
  EXPECT_EQ(next_, 3u);
  EXPECT_EQ(console_.queued_keys(), 0u);  // the key that ended the pause is gone
}

// A key already in the queue must neither end the pause nor be consumed by it. Only a key seen by
// the watcher during the pause counts, and that one is swallowed, so the queue still holds one key
// afterwards.
TEST_F(HookTest, PauseWithKeysTypedAheadSleepsUntilTheKeyThatEndsIt) {
  console_.type(KeyEvent::character('a'));  // typed before the pause
  press(kCtrlNumLock);
  when_waiting({[&] { press(kOrdinary); }});
  hook_.statement_hook();
  EXPECT_FALSE(hook_.paused());
  EXPECT_EQ(next_, 1u);  // the pause slept in the console once, then the key ended it
  EXPECT_EQ(console_.queued_keys(), 1u);  // the key typed ahead is still there
}

TEST_F(HookTest, CtrlBreakWhilePausedOnlyEndsThePause) {
  press(kCtrlNumLock);
  when_waiting({[&] { press(kCtrlBreak); }});
  hook_.statement_hook();
  EXPECT_FALSE(hook_.paused());
  EXPECT_FALSE(hook_.break_pending());

  // With the pause over, the same key is an ordinary break again.
  press(kCtrlBreak);
  EXPECT_THROW(hook_.statement_hook(), ProgramBreak);
}

// poll_events may note a break but must not throw or write anything. The *Break* text and the
// exception come from the next statement_hook.
TEST_F(HookTest, BreakIsNotedByPollAndTakenByTheHook) {
  press(kCtrlBreak);
  hook_.poll_events();  // a poll point that only notes the break
  EXPECT_TRUE(hook_.break_pending());
  EXPECT_EQ(text_picture(state_, 1, 1), "");
  EXPECT_THROW(hook_.statement_hook(), ProgramBreak);
  EXPECT_EQ(text_picture(state_, 1, 1), "*Break*");
}

TEST_F(HookTest, BreakProgramWritesAtTheCursorAndDropsTypeAhead) {
  screen_.move_cursor(3, 10);
  screen_.print_text("TYPING");
  console_.type_text("ahead");
  EXPECT_THROW(hook_.break_program(), ProgramBreak);
  // TYPING fills columns 10 to 15 and *Break* columns 16 to 22, which leaves the cursor in column
  // 23.
  EXPECT_EQ(text_picture(state_, 3, 4), "         TYPING*Break*\n");
  EXPECT_EQ(state_.cursor_row, 3);  // no line end of its own
  EXPECT_EQ(state_.cursor_column, 23);
  EXPECT_EQ(console_.queued_keys(), 0u);
}

TEST_F(HookTest, BreakDuringAPauseLetsTheNextKeyThrough) {
  // A break that ends a pause (SIGINT from outside while held): the run ends, and
  // the key that answers the key prompt afterwards must reach the program.
  press(kCtrlNumLock);
  // Goes straight to the watcher, since a Ctrl+Break key would only end the pause without
  // requesting a break.
  when_waiting({[&] { watcher_.request_break(); }});
  EXPECT_THROW(hook_.statement_hook(), ProgramBreak);
  EXPECT_FALSE(hook_.paused());
  press(kOrdinary);
  EXPECT_EQ(console_.queued_keys(), 1u);
}

TEST_F(HookTest, EchoPauseAndBreakTogether) {
  // All three before one poll: echo flips, the pause is taken, and the break ends it.
  press(kCtrlPrtSc);
  press(kCtrlNumLock);
  watcher_.request_break();
  // The pause begins and ends inside this one call. The break stays pending, for statement_hook to
  // raise.
  hook_.poll_events();
  EXPECT_TRUE(screen_.printer_echo);
  EXPECT_FALSE(hook_.paused());
  EXPECT_TRUE(hook_.break_pending());
}

}  // namespace
}  // namespace torgen::test
