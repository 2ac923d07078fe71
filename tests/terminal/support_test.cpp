// The test support itself: libvterm reads back what a program writes, and a program
// in a pty gets answers to its terminal queries.
#include <gtest/gtest.h>

#include <csignal>

#include "support/pty_session.h"
#include "support/vterm_screen.h"

namespace torgen::test {
namespace {

// Options that run the program with these arguments.
PtyOptions with_args(std::vector<std::string> args) {
  PtyOptions options;
  options.args = std::move(args);
  return options;
}

TEST(VtermScreenTest, ShowsTextCursorModesAndBells) {
  VtermScreen screen;
  // The text starts in column 5 and each two-byte UTF-8 sequence fills one cell, so ü is in column
  // 7, ß in 8, X in 10, and the cursor ends in 11.
  screen.feed("\x1b[?1049h\x1b[2;5Hgr\xc3\xbc\xc3\x9f \x1b[0;37;40mX\x07\x1b[?25l\x1b[3 q");
  EXPECT_TRUE(screen.alt_screen());
  EXPECT_EQ(screen.row_text(2), "    gr\u00fc\u00df X");
  EXPECT_EQ(screen.cell(2, 7), "\u00fc");
  EXPECT_EQ(screen.code_point(2, 8), U'\u00df');
  // A cell never written reads as an empty string from cell() but as a space from code_point().
  EXPECT_EQ(screen.cell(1, 1), "");
  EXPECT_EQ(screen.code_point(1, 1), U' ');
  EXPECT_EQ(screen.foreground(2, 10), 7);
  EXPECT_EQ(screen.background(2, 10), 0);
  // The "g" was written before any colour was set; the default foreground reads as -1, distinct
  // from colour 7.
  EXPECT_EQ(screen.foreground(2, 5), -1);
  EXPECT_EQ(screen.cursor_row(), 2);
  EXPECT_EQ(screen.cursor_column(), 11);
  EXPECT_FALSE(screen.cursor_visible());
  EXPECT_EQ(screen.cursor_shape(), 2);  // underline
  EXPECT_TRUE(screen.cursor_blink());
  EXPECT_EQ(screen.bells(), 1);
}

TEST(VtermScreenTest, AnswersDeviceQueries) {
  VtermScreen screen;
  screen.feed("\x1b[3;7H\x1b[6n");
  EXPECT_EQ(screen.take_output(), "\x1b[3;7R");
  // Taking the output empties it, so an answer is not delivered twice.
  EXPECT_EQ(screen.take_output(), "");
}

TEST(VtermScreenTest, TakesInputLargerThanOnePiece) {
  VtermScreen screen;
  // 200000 letters fill the 2000 cells a hundred times over, scrolling as they go; the Z after
  // them lands at home only if the tail of the input is processed too.
  std::string bytes(200000, 'a');
  bytes += "\x1b[HZ";
  screen.feed(bytes);
  EXPECT_EQ(screen.cell(1, 1), "Z");
  EXPECT_EQ(screen.cell(25, 80), "a");
}

TEST(PtySessionTest, RunsAProgramAndReadsItsScreen) {
  // The doubled backslashes leave the escapes for printf itself to interpret.
  PtySession session("/usr/bin/printf", with_args({"hello\\n\\033[3;4Hworld"}));
  EXPECT_EQ(session.wait_exit(), 0);
  EXPECT_EQ(session.screen().row_text(1), "hello");
  EXPECT_EQ(session.screen().row_text(3), "   world");
}

TEST(PtySessionTest, PassesEnvironmentDirectoryAndWindowSize) {
  PtyOptions options = with_args({"-c", "echo \"$TERM:$TORGEN_PROBE:$(pwd):$(stty size)\"; exit 3"});
  options.env_extra = {"TORGEN_PROBE=yes"};
  options.working_directory = "/tmp";
  options.rows = 30;
  options.columns = 100;
  PtySession session("/bin/sh", options);
  EXPECT_EQ(session.wait_exit(), 3);
  EXPECT_EQ(session.screen().row_text(1), "xterm-256color:yes:/tmp:30 100");
}

TEST(PtySessionTest, AnswersKittyQueryBeforeDeviceAttributes) {
  // The shell reads the two answers raw and prints them with ESC shown as 'E'.
  PtyOptions options = with_args({"-c", "stty raw -echo; printf '\\033[?u\\033[c'; "
                                         "a=$(dd bs=1 count=12 2>/dev/null | tr '\\033' E); "
                                         "stty sane; echo \"got $a\""});
  // The answers are 5 and 7 bytes long, the 12 that dd waits for; with the kitty answer absent it
  // would keep waiting.
  options.answer_kitty = true;
  PtySession session("/bin/sh", options);
  EXPECT_TRUE(session.wait_for_text("got "));
  EXPECT_EQ(session.wait_exit(), 0);
  EXPECT_NE(session.screen().text().find("got E[?0uE[?1;2c"), std::string::npos) << session.screen().text();
}

TEST(PtySessionTest, TermiosSnapshotShowsModeChanges) {
  PtySession session("/bin/sh", with_args({"-c", "read x; stty raw -echo; echo done; read y"}));
  session.settle();
  const std::string before = session.termios_snapshot();
  // Until stty runs, the terminal driver turns this carriage return into the line feed that ends
  // `read x`. "done" is printed after stty, so seeing it means the modes have changed.
  session.send("\r");
  ASSERT_TRUE(session.wait_for_text("done"));
  EXPECT_NE(session.termios_snapshot(), before);
  session.send("\n");  // raw now: no carriage return to line feed
  EXPECT_EQ(session.wait_exit(), 0);
}

TEST(PtySessionTest, KillsAChildThatStillRuns) {
  pid_t pid = -1;
  {
    PtySession session("/bin/sleep", with_args({"30"}));
    pid = session.pid();
    // A stopped process acts on SIGTERM only once continued, whereas SIGKILL ends it at once.
    session.signal(SIGSTOP);
  }
  // Signal 0 only tests for existence, and would still succeed on a zombie.
  EXPECT_NE(::kill(pid, 0), 0);  // reaped: no such process
}

}  // namespace
}  // namespace torgen::test
