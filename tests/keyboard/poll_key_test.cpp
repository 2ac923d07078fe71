// poll_key, alone and in the key-wait loop of the flow with the statement hook.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "entry_rig.h"

namespace torgen::test {
namespace {

using namespace std::string_literals;

// An extended key comes back as two bytes, a zero and then its scan code: F1 gives 0, 59. The
// expected texts with a zero byte need the s suffix, since a plain literal would be cut at the
// zero and compare as empty.
TEST(PollKeyTest, KeysAsTexts) {
  struct Case {
    KeyEvent key;
    std::string text;
  };
  const Case cases[] = {
      {key::kF1, "\0\x3B"s},
      {key::kEnter, "\r"},
      {key::kEsc, "\x1B"},
      {key::kCtrlC, "\x03"},  // a character like any other here, no break
      {KeyEvent::character(0xE9), "\xE9"},
      {KeyEvent::extended(scan::kCtrl2), "\0\x03"s},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.console.type(c.key);
    EXPECT_EQ(rig.keyboard.poll_key(), c.text);
  }
}

TEST(PollKeyTest, NothingWaitingGivesTheEmptyText) {
  Rig rig;
  rig.console.on_idle = [] {};
  EXPECT_EQ(rig.keyboard.poll_key(), "");
}

TEST(PollKeyTest, KeysComeInOrderAndDroppedKeysAreLost) {
  Rig rig;
  rig.console.on_idle = [] {};
  rig.console.type(KeyEvent::dropped());  // Ctrl+Up
  rig.console.type_text("ab");
  // A dropped key uses up one poll of its own: this one is empty although "ab" is already queued.
  // An empty text therefore does not prove that the queue is empty.
  EXPECT_EQ(rig.keyboard.poll_key(), "");
  EXPECT_EQ(rig.keyboard.poll_key(), "a");
  EXPECT_EQ(rig.keyboard.poll_key(), "b");
  EXPECT_EQ(rig.keyboard.poll_key(), "");
}

TEST(PollKeyTest, CtrlBreakKeyIsDiscardedAndTheNextKeyReturned) {
  Rig rig;
  rig.console.on_idle = [] {};
  rig.console.type(KeyEvent::ctrl_break());
  rig.console.type_text("n");
  // Unlike a dropped key, a break costs no poll: the same call goes on to "n". With nothing behind
  // it, the call below gives the empty text and still removes the break from the queue.
  EXPECT_EQ(rig.keyboard.poll_key(), "n");
  rig.console.type(KeyEvent::ctrl_break());
  EXPECT_EQ(rig.keyboard.poll_key(), "");
  EXPECT_EQ(rig.console.queued_keys(), 0u);
}

TEST(PollKeyTest, RedirectedInputGivesBytesThenEndsTheRun) {
  Rig rig(/*input_console=*/false);
  rig.console.feed_input("y\r"s + '\0');
  EXPECT_EQ(rig.keyboard.poll_key(), "y");
  EXPECT_EQ(rig.keyboard.poll_key(), "\r");
  // A zero byte from redirected input stands alone as a one-byte text, not as the start of an
  // extended key. After the last byte the poll throws instead of giving the empty text, so a loop
  // waiting for a key cannot spin forever.
  EXPECT_EQ(rig.keyboard.poll_key(), "\0"s);
  EXPECT_THROW(rig.keyboard.poll_key(), ProgramEnd);
}

// The flow's press-any-key wait: the hook, then a poll, until a key comes. Each time
// the program waits the next user action runs.
Text key_wait(Rig& rig, std::vector<std::function<void()>> actions) {
  std::size_t next = 0;
  // The lambda holds references to next and actions, which live only until key_wait returns; a
  // later wait on the same rig needs its own on_idle.
  rig.console.on_idle = [&] {
    // Without this throw, a key lost by mistake would leave the loop below running forever instead
    // of failing the test.
    if (next == actions.size()) throw std::runtime_error("the program waits for more keys");
    actions[next++]();
  };
  for (;;) {
    rig.hook.statement_hook();
    Text key = rig.keyboard.poll_key();
    if (!key.empty()) return key;
  }
}

constexpr WatchedKey kOrdinary{};
constexpr WatchedKey kCtrlNumLock{WatchedKey::Special::kNumLock, true};
constexpr WatchedKey kCtrlBreak{WatchedKey::Special::kBreak, true};

TEST(PollKeyTest, KeyThatEndsAPauseIsSwallowed) {
  Rig rig;
  const Text key = key_wait(rig, {
                                     [&] { rig.press(kCtrlNumLock, KeyEvent::dropped()); },
                                     [&] { rig.press(kOrdinary, KeyEvent::character('x')); },  // ends the pause
                                     [&] { rig.press(kOrdinary, KeyEvent::character('y')); },
                                 });
  // The dropped key and "x" never come out of poll_key as texts, so the loop goes round until the
  // third action supplies "y".
  EXPECT_EQ(key, "y");
  EXPECT_FALSE(rig.hook.paused());
}

TEST(PollKeyTest, CtrlBreakInAKeyWaitBreaksAtTheCursor) {
  Rig rig;
  rig.screen.move_cursor(12, 30);
  rig.screen.print_text("PRESS ANY KEY");
  EXPECT_THROW(key_wait(rig, {[&] { rig.press(kCtrlBreak, KeyEvent::ctrl_break()); }}), ProgramBreak);
  // The text starts at column 30, after 29 spaces, and its 13 characters end at column 42, so
  // *Break* begins at 43.
  EXPECT_EQ(rig.rows(12, 12), std::string(29, ' ') + "PRESS ANY KEY*Break*");
}

}  // namespace
}  // namespace torgen::test
