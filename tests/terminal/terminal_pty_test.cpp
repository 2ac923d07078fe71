// TerminalConsole on a real terminal: console_demo in a pty, read back through
// libvterm. The picture, every way out giving the terminal back (with the cursor
// shape found at start), the keyboard protocol, stop and continue, a terminal too
// small, and standard input redirected while the picture goes to the terminal.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <vterm.h>

#include "support/pty_session.h"

namespace torgen::test {
namespace {

// console_demo is built next to this test program.
std::string demo_path() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string self(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
  return self.substr(0, self.rfind('/') + 1) + "console_demo";
}

// Options for a session, field by field.
PtyOptions options_args(std::vector<std::string> args) {
  PtyOptions options;
  options.args = std::move(args);
  return options;
}
PtyOptions options_kitty(bool answer) {
  PtyOptions options;
  options.answer_kitty = answer;
  return options;
}
PtyOptions options_size(int rows, int columns) {
  PtyOptions options;
  options.rows = rows;
  options.columns = columns;
  return options;
}

// A terminal whose cursor is a blinking bar (DECSCUSR 5) before the demo starts; it
// tells the shape when asked unless `answer` is false.
PtyOptions options_bar_found(bool answer = true, bool kitty = false) {
  PtyOptions options;
  options.cursor_shape_found = 5;
  options.answer_cursor_shape = answer;
  options.answer_kitty = kitty;
  return options;
}

// The cursor as the user had it: shown, a blinking bar.
bool blinking_bar(const VtermScreen& s) {
  return s.cursor_visible() && s.cursor_shape() == VTERM_PROP_CURSORSHAPE_BAR_LEFT && s.cursor_blink();
}
// The demo's own cursor after 'v': shown, a steady block.
bool demo_cursor(const VtermScreen& s) {
  return s.cursor_visible() && s.cursor_shape() == VTERM_PROP_CURSORSHAPE_BLOCK && !s.cursor_blink();
}

// The settings of a pty nobody has changed: what every session starts with.
std::string fresh_termios() {
  PtySession idle("/bin/sleep", options_args({"30"}));
  return idle.termios_snapshot();
}

// Whether `later` occurs in `text` after `earlier`.
bool in_order(const std::string& text, std::string_view earlier, std::string_view later) {
  const std::size_t first = text.find(earlier);
  return first != std::string::npos && text.find(later, first + earlier.size()) != std::string::npos;
}

// Whether the process is stopped (state T in /proc/PID/stat).
bool stopped(pid_t pid) {
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[512];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  const std::string text(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'T';
}

constexpr std::string_view kTitle = "console demo: q quits, b rings, c crashes";

// Waits for the demo's picture to be on the screen.
void expect_picture(PtySession& session) {
  ASSERT_TRUE(session.wait_for_text(kTitle)) << session.screen().text();
  ASSERT_TRUE(session.wait_for_text("last key: "));
  const std::string bottom = std::string(70, ' ') + "BOTTOM-END";
  EXPECT_TRUE(session.wait_until([&](const VtermScreen& s) { return s.row_text(25) == bottom; }))
      << session.screen().text();
}

TEST(TerminalPty, DrawsThePictureOnTheAlternateScreenAndShowsKeys) {
  const std::string found = fresh_termios();
  PtySession session(demo_path());
  expect_picture(session);
  EXPECT_TRUE(session.wait_for_text("last key: none"));
  EXPECT_TRUE(session.screen().alt_screen());
  EXPECT_FALSE(session.screen().cursor_visible());
  EXPECT_NE(session.termios_snapshot(), found) << "the demo runs in raw mode";

  session.send("k");
  ASSERT_TRUE(session.wait_for_text("last key: character 107")) << session.screen().text();
  session.send("b");
  ASSERT_TRUE(session.wait_until([](const VtermScreen& s) { return s.bells() == 1; }));
  EXPECT_TRUE(session.wait_for_text("keys: 2"));

  // A lone ESC becomes Esc once nothing follows it; a sequence is one key.
  session.send("\x1b");
  ASSERT_TRUE(session.wait_for_text("last key: character 27")) << session.screen().text();
  session.send("\x1b[A");
  ASSERT_TRUE(session.wait_for_text("last key: extended 72")) << session.screen().text();
  EXPECT_TRUE(session.wait_for_text("keys: 4"));

  // The line discipline hands over bytes it would otherwise act on.
  session.send("\x1a\x1c\x13\x11\x16\r");
  ASSERT_TRUE(session.wait_for_text("keys: 10")) << session.screen().text();
  EXPECT_TRUE(session.wait_for_text("last key: character 13"));
}

struct WayOut {
  const char* name;
  const char* keys;  // typed, or empty
  int signo;         // sent, or 0
  int status;        // expected exit status (128 + signal); -1: any failure
};

// How a case shows in test listings and failure messages.
[[maybe_unused]] void PrintTo(const WayOut& c, std::ostream* os) { *os << c.name; }

class TerminalWayOut : public testing::TestWithParam<WayOut> {};

TEST_P(TerminalWayOut, GivesTheTerminalBackAsFound) {
  const WayOut& way = GetParam();
  const std::string found = fresh_termios();
  PtySession session(demo_path(), options_bar_found());
  expect_picture(session);
  session.send("v");
  ASSERT_TRUE(session.wait_until(demo_cursor)) << "the demo's cursor";
  if (way.keys[0] != '\0') session.send(way.keys);
  if (way.signo != 0) session.signal(way.signo);
  const int status = session.wait_exit();
  if (way.status >= 0) {
    EXPECT_EQ(status, way.status);
  } else {
    EXPECT_GT(status, 0);
  }
  EXPECT_EQ(session.termios_snapshot(), found);
  EXPECT_FALSE(session.screen().alt_screen());
  EXPECT_TRUE(blinking_bar(session.screen())) << "the cursor as found: shown, a blinking bar";
  EXPECT_TRUE(in_order(session.raw_output(), "\x1b[?1049h", "\x1b[?1049l"));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, TerminalWayOut,
    testing::Values(WayOut{"Release", "q", 0, 0}, WayOut{"Exit", "x", 0, 0},
                    WayOut{"UncaughtException", "e", 0, 128 + SIGABRT}, WayOut{"Abort", "c", 0, 128 + SIGABRT},
                    WayOut{"SegmentationFault", "s", 0, -1}, WayOut{"Sigterm", "", SIGTERM, 128 + SIGTERM},
                    WayOut{"Sighup", "", SIGHUP, 128 + SIGHUP}, WayOut{"Sigquit", "", SIGQUIT, 128 + SIGQUIT},
                    WayOut{"SigintIsABreak", "", SIGINT, 3}, WayOut{"InterruptKeyIsABreak", "\x03", 0, 3}),
    [](const testing::TestParamInfo<WayOut>& way) { return std::string(way.param.name); });

// A terminal that tells its cursor shape gets it back; one that does not gets its
// default shape (DECSCUSR 0), as before torgen knew better.
TEST(TerminalPty, GivesBackTheCursorShapeOnlyAsTheTerminalTold) {
  for (const bool answer : {true, false}) {
    SCOPED_TRACE(answer ? "terminal that answers DECRQSS" : "terminal that does not");
    PtySession session(demo_path(), options_bar_found(answer));
    expect_picture(session);
    session.send("vk");
    ASSERT_TRUE(session.wait_for_text("last key: character 107")) << "keys work after the query";
    ASSERT_TRUE(session.wait_until(demo_cursor));
    session.send("q");
    ASSERT_EQ(session.wait_exit(), 0);
    const std::string& out = session.raw_output();
    const std::string_view leave = answer ? "\x1b[?1049l\x1b[5 q\x1b[?25h" : "\x1b[?1049l\x1b[0 q\x1b[?25h";
    EXPECT_NE(out.find(leave), std::string::npos) << testing::PrintToString(out.substr(out.size() - 40));
    EXPECT_TRUE(session.screen().cursor_visible());
    EXPECT_EQ(blinking_bar(session.screen()), answer);
  }
}

TEST(TerminalPty, KeepsKeysTypedBeforeTheTerminalAnswered) {
  for (const bool kitty : {false, true}) {
    PtySession session(demo_path(), options_kitty(kitty));
    session.send("k");  // before the demo has even started
    expect_picture(session);
    EXPECT_TRUE(session.wait_for_text("last key: character 107")) << session.screen().text();
    EXPECT_TRUE(session.wait_for_text("keys: 1"));
  }
}

TEST(TerminalPty, DiscardDropsTheKeysTypedAhead) {
  PtySession session(demo_path());
  expect_picture(session);
  session.send("dkkk");  // one write: the keys after d are typed ahead when it is taken
  ASSERT_TRUE(session.wait_for_text("last key: character 100"));
  session.send("m");
  ASSERT_TRUE(session.wait_for_text("last key: character 109")) << session.screen().text();
  EXPECT_TRUE(session.wait_for_text("keys: 2"));
}

TEST(TerminalPty, PushesTheKeyboardProtocolOnlyWhenTheTerminalAnswers) {
  for (const bool kitty : {false, true}) {
    SCOPED_TRACE(kitty ? "terminal with the keyboard protocol" : "terminal without it");
    PtySession session(demo_path(), options_kitty(kitty));
    expect_picture(session);
    session.send("q");
    ASSERT_EQ(session.wait_exit(), 0);
    const std::string& out = session.raw_output();
    EXPECT_NE(out.find("\x1b[?u\x1bP$q q\x1b\\\x1b[c"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[>1u") != std::string::npos, kitty);
    EXPECT_EQ(out.find("\x1b[<u") != std::string::npos, kitty);
    if (kitty) {
      EXPECT_TRUE(in_order(out, "\x1b[?1049h", "\x1b[>1u"));
      EXPECT_TRUE(in_order(out, "\x1b[>1u", "\x1b[<u"));
      EXPECT_TRUE(in_order(out, "\x1b[<u", "\x1b[?1049l"));
    }
  }
}

TEST(TerminalPty, StopGivesTheTerminalBackAndContinueRedraws) {
  const std::string found = fresh_termios();
  PtySession session(demo_path(), options_bar_found(true, true));
  expect_picture(session);
  session.send("vk");
  ASSERT_TRUE(session.wait_for_text("last key: character 107"));
  ASSERT_TRUE(session.wait_until(demo_cursor));

  session.signal(SIGTSTP);
  EXPECT_TRUE(session.wait_until([&](const VtermScreen& s) {
    return !s.alt_screen() && blinking_bar(s) && session.termios_snapshot() == found && stopped(session.pid());
  })) << session.termios_snapshot();
  EXPECT_TRUE(in_order(session.raw_output(), "\x1b[>1u", "\x1b[<u"));

  session.signal(SIGCONT);
  ASSERT_TRUE(session.wait_until([](const VtermScreen& s) { return s.alt_screen(); }));
  expect_picture(session);
  EXPECT_TRUE(session.wait_for_text("last key: character 107")) << "redrawn in full on the cleared screen";
  EXPECT_TRUE(session.wait_until(demo_cursor)) << "the demo's cursor comes back";
  EXPECT_NE(session.termios_snapshot(), found);
  const std::string& out = session.raw_output();
  EXPECT_TRUE(in_order(out, "\x1b[<u", "\x1b[>1u")) << "the keyboard protocol comes back";

  session.send("q");
  EXPECT_EQ(session.wait_exit(), 0);
  EXPECT_EQ(session.termios_snapshot(), found);
  EXPECT_TRUE(blinking_bar(session.screen()));
}

TEST(TerminalPty, TooSmallATerminalGetsANoticeUntilItGrows) {
  PtySession session(demo_path(), options_size(20, 70));
  ASSERT_TRUE(session.wait_for_text("torgen needs a terminal of at least 80 x 25; this one is 70 x 20. Make\n"
                                    "the window at least 80 x 25 (xterm: resize -s 25 80)."))
      << session.screen().text();
  EXPECT_EQ(session.screen().text().find(kTitle), std::string::npos);

  session.resize(25, 80);
  expect_picture(session);
  EXPECT_EQ(session.screen().text().find("torgen needs"), std::string::npos);

  session.resize(24, 100);
  ASSERT_TRUE(session.wait_for_text("this one is 100 x 24."));
  session.resize(30, 100);
  expect_picture(session);
  session.send("q");
  EXPECT_EQ(session.wait_exit(), 0);
}

// Standard input a pipe, standard output the terminal: the picture is drawn, bytes
// are keys, the end of the input ends the demo and the terminal goes back.
TEST(TerminalPty, RedirectedInputStillDrawsOnTheTerminal) {
  const std::string found = fresh_termios();
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ASSERT_EQ(::fcntl(fds[0], F_SETFD, 0), 0);  // only the read end reaches the demo
  const std::string command = "exec " + demo_path() + " <&" + std::to_string(fds[0]);
  PtySession session("/bin/sh", options_args({"-c", command}));
  ::close(fds[0]);
  expect_picture(session);
  ASSERT_EQ(::write(fds[1], "yb", 2), 2);
  ASSERT_TRUE(session.wait_for_text("last key: character 98")) << session.screen().text();
  EXPECT_TRUE(session.wait_until([](const VtermScreen& s) { return s.bells() == 1; }));
  // Typing at the terminal does not reach the picture.
  session.send("zzz");
  session.settle();
  EXPECT_EQ(session.screen().text().find("zzz"), std::string::npos);

  ::close(fds[1]);
  EXPECT_EQ(session.wait_exit(), 0);
  EXPECT_EQ(session.termios_snapshot(), found);
  EXPECT_FALSE(session.screen().alt_screen());
}

}  // namespace
}  // namespace torgen::test
