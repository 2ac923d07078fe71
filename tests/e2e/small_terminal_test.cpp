// A terminal smaller than 80 x 25: a notice that fits it and says what to do, keys
// that still go to the form, and a break that breaks at once, shown in full once
// there is room or on the normal screen at the end.
#include <signal.h>

#include <sstream>

#include "e2e/e2e_support.h"

namespace torgen::e2e {
namespace {

// The words of `text`, in order.
std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

class SmallTerminal : public TorgenTest {
 protected:
  void start_small(int rows, int columns) {
    PtyOptions options;
    options.working_directory = dir_.path();
    options.rows = rows;
    options.columns = columns;
    session_ = std::make_unique<PtySession>(TORGEN_BINARY, options);
    wait([](const VtermScreen& s) { return s.text().find("80).") != std::string::npos; }, "the size notice");
  }
  // The notice's rows, as the screen shows them.
  std::vector<std::string> notice_rows(int rows) {
    session().settle();
    std::vector<std::string> out;
    for (int r = 1; r <= rows; ++r) out.push_back(screen().row_text(r));
    return out;
  }
};

// The text without its blanks.
std::string without_blanks(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out += c;
  }
  return out;
}

// Every width from 79 columns down to a few: no row wider than the terminal, the
// whole text there, with what to do; where every word fits, whole words on each row.
TEST_F(SmallTerminal, TheNoticeFitsAndSaysWhatToDo) {
  for (const int columns : {79, 60, 40, 24, 12, 8}) {
    SCOPED_TRACE(columns);
    const int rows = 25;
    start_small(rows, columns);
    std::string joined;
    for (const std::string& row : notice_rows(rows)) {
      EXPECT_LE(static_cast<int>(row.size()), columns) << row;
      if (!row.empty()) joined += (joined.empty() ? "" : " ") + row;
    }
    const std::string expected = "torgen needs a terminal of at least 80 x 25; this one is " +
                                 std::to_string(columns) + " x 25. Make the window at least 80 x 25 (xterm: resize -s 25 80).";
    EXPECT_EQ(without_blanks(joined), without_blanks(expected)) << joined;
    if (columns >= 12) {
      EXPECT_EQ(words_of(joined), words_of(expected)) << joined;
    }
    session_.reset();
  }
}

// Keys typed while only the notice shows go to the prompt; Ctrl+C then breaks the run,
// and the screen with "*Break*" and the key prompt shows as soon as the window is big
// enough.
TEST_F(SmallTerminal, KeysGoToThePromptAndABreakShowsOnceThereIsRoom) {
  start_small(20, 60);
  type("AB");
  session().resize(25, 80);
  wait_at(10, 50, "AB", 10, 52);
  session().resize(24, 80);
  wait([](const VtermScreen& s) { return s.text().find("this one is 80 x 24.") != std::string::npos; },
       "the size notice");
  type(key::kCtrlC);
  session().settle();
  EXPECT_EQ(screen().text().find("Break"), std::string::npos) << "nothing but the notice while small";
  session().resize(25, 80);
  wait([](const VtermScreen& s) { return shows_at(s, 10, 50, "AB*Break*") && shows_at(s, 11, 1, text::kKeyPrompt); },
       "the break and the key prompt");
  EXPECT_EQ(press_until_exit(), 130);  // ended by the break
  session().settle();
  EXPECT_FALSE(screen().alt_screen());
  EXPECT_EQ(session().termios_snapshot(), untouched_termios());
}

// A break by a key or by SIGINT while the window stays small: the run has broken at
// once (the next key is the key prompt's, which ends it), and "*Break*" is on the
// normal screen.
TEST_F(SmallTerminal, ABreakWhileSmallShowsOnTheNormalScreenAtTheEnd) {
  for (const bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "SIGINT" : "Ctrl+C");
    start_small(20, 60);
    type("AB");
    session().settle();
    if (by_signal) {
      session().signal(SIGINT);
    } else {
      type(key::kCtrlC);
    }
    EXPECT_EQ(press_until_exit(), 130);  // ended by the break
    session().settle();
    EXPECT_FALSE(screen().alt_screen());
    EXPECT_NE(screen().text().find("*Break*"), std::string::npos) << screen().text();
    EXPECT_EQ(screen().text().find("AB"), std::string::npos) << "no more than the break, on the normal screen";
    EXPECT_EQ(session().termios_snapshot(), untouched_termios());
    EXPECT_TRUE(list_dir(dir_.path()).empty());
    session_.reset();
  }
}

}  // namespace
}  // namespace torgen::e2e
