// Bytes from outside never drive the terminal: a set whose items hold controls
// (OSC 0 and 52, ESC c, ESC [ 2J, C1 bytes, BEL) and a file name that holds them, in
// every mode and output of nivor, read back as the exact bytes nivor writes and
// through libvterm.
#include <sys/stat.h>

#include "e2e/e2e_support.h"
#include "e2e/nivor_support.h"

namespace torgen::e2e {
namespace {

// Code page 437 texts with controls in them, and their glyphs as UTF-8.
constexpr std::string_view kEvilLine1 = "EVIL \x1b]0;PWNED\x07 \x1b" "c";
constexpr std::string_view kEvilLine1Shown = "EVIL \u2190]0;PWNED\u2022 \u2190" "c";
constexpr std::string_view kEvilLine2 = "\x1b]52;c;SGk=\x07\x9b" "2J\x1b[2J\x85";
constexpr std::string_view kEvilLine2Shown = "\u2190]52;c;SGk=\u2022\u00A2" "2J\u2190[2J\u00E0";
constexpr std::string_view kEvilVerse = "V\x1b[31m";
constexpr std::string_view kEvilVerseShown = "V\u2190[31m";

std::string evil_set() {
  return "\"" + std::string(kEvilLine1) + "\",\"" + std::string(kEvilLine2) + "\",\"\",\"NOAH\",\"" +
         std::string(kEvilVerse) + "\"\r\n";
}

// A file name with OSC 0 and BEL in it, and how it is shown.
constexpr std::string_view kEvilName = "\x1b]0;NAME\x07X.DAT";
constexpr std::string_view kEvilNameShown = "\u2190]0;NAME\u2022X.DAT";

// What in `out` is not nivor's own: a control character other than CR, LF and
// backspace, an escape sequence other than CSI, designation, nivor's start-up
// queries (kitty graphics, OSC 4;7;?, 10;? and 11;?, DECRQSS) and their ST, a C1 control, or a byte
// that is not UTF-8. Empty when there is none.
std::string foreign_controls(std::string_view out) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto b = static_cast<std::uint8_t>(out[i]);
    const std::string at = " at byte " + std::to_string(i) + ": " + testing::PrintToString(std::string(out.substr(i, 24)));
    if (b == 0x1b) {
      const char next = i + 1 < out.size() ? out[i + 1] : '\0';
      if (next == '[') {  // CSI: parameters, intermediates, a final byte
        std::size_t k = i + 2;
        while (k < out.size() && static_cast<std::uint8_t>(out[k]) >= 0x20 && static_cast<std::uint8_t>(out[k]) < 0x40) ++k;
        if (k >= out.size() || out[k] < 0x40 || out[k] > 0x7e) return "a broken CSI" + at;
        i = k;
      } else if (next == '(' && i + 2 < out.size() && (out[i + 2] == 'B' || out[i + 2] == '0')) {
        i += 2;
      } else if (next == ']' || next == 'P' || next == '_') {
        const std::size_t end = out.find("\x1b\\", i);
        if (end == std::string_view::npos) return "an unended string" + at;
        const std::string_view body = out.substr(i + 2, end - i - 2);
        const bool ours = (next == ']' && (body == "4;7;?" || body == "10;?" || body == "11;?")) ||
                          (next == 'P' && body == "$q q") ||
                          (next == '_' && body.starts_with("Gi=1,"));
        if (!ours) return "a string not nivor's own" + at;
        i = end + 1;
      } else {
        return "an escape sequence not nivor's own" + at;
      }
      continue;
    }
    if (b < 0x20 || b == 0x7f) {
      if (b == '\r' || b == '\n' || b == '\b') continue;
      return "a control character" + at;
    }
    if (b < 0x80) continue;
    // UTF-8: well formed, and no C1 control (U+0080..U+009F, C2 80..C2 9F).
    const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    if (length == 0 || i + length > out.size()) return "a byte that is not UTF-8" + at;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<std::uint8_t>(out[i + k]) & 0xC0) != 0x80) return "a byte that is not UTF-8" + at;
    }
    if (b == 0xC2 && static_cast<std::uint8_t>(out[i + 1]) < 0xA0) return "a C1 control" + at;
    i += length - 1;
  }
  return "";
}

// The bytes of a transcript on a terminal, whose output processing makes each line
// feed a carriage return and a line feed.
std::string through_onlcr(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class NivorHostile : public NivorTest {
 protected:
  // nivor started in the pty through the shell, its standard input from `input`.
  PtySession& start_redirected(const std::string& input, std::vector<std::string> args) {
    write_file(dir_.file("answers.txt"), input);
    PtyOptions options;
    options.working_directory = dir_.path();
    options.args = {"-c", "exec \"$0\" \"$@\" < answers.txt", NIVOR_BINARY};
    for (std::string& a : args) options.args.push_back(std::move(a));
    session_ = std::make_unique<PtySession>("/bin/sh", options);
    return *session_;
  }
};

// A round whose input is redirected writes its transcript straight to the terminal,
// without taking the screen over, so that it stays there after the end: exactly
// these bytes, the set's controls among them as their glyphs.
TEST_F(NivorHostile, ARedirectedRoundOnATerminalIsAPlainUtf8Transcript) {
  write_file(dir_.file("EVIL.DAT"), evil_set());
  start_redirected("x\nq\n", {"EVIL"});
  ASSERT_EQ(session().wait_exit(), 0);
  const std::string line1(kEvilLine1Shown);
  const std::string line2(kEvilLine2Shown);
  const std::string verse(kEvilVerseShown);
  EXPECT_EQ(session().raw_output(),
            through_onlcr("\r\nQUESTION 1 OF 1   SCORE 0 OF 0\r\n" + line1 + "\r\n" + line2 +
                          "\r\n"
                          "YOUR ANSWER? x\r\n"
                          "NOT RIGHT. THE ANSWER IS NOAH   VERSE " + verse + "\r\n"
                          "\r\nEND OF THE ROUND: EVIL.DAT: 0 OF 1 RIGHT (0%)\r\n"
                          "MISSED: " + line1 + "\r\n"
                          "        " + line2 + "\r\n"
                          "        ANSWER: NOAH   VERSE: " + verse + "\r\n"
                          "A: ASK THE MISSED ONES AGAIN   S: ANOTHER SET   Q: QUIT? q\r\n"));
  EXPECT_TRUE(screen().text().find("MISSED: " + line1) != std::string::npos) << screen().text();
  expect_terminal_as_found();
}

// A round played on the terminal shows the set's controls as glyphs in their cells;
// nothing but nivor's own sequences reaches the terminal.
TEST_F(NivorHostile, ARoundOnTheTerminalShowsTheSetsControlsAsGlyphs) {
  write_file(dir_.file("EVIL.DAT"), evil_set());
  start_nivor({"EVIL"});
  wait_question(1);
  EXPECT_TRUE(shows_at(screen(), 5, 4, kEvilLine1Shown)) << screen().text();
  EXPECT_TRUE(shows_at(screen(), 6, 4, kEvilLine2Shown)) << screen().text();
  type("x");
  type(key::kEnter);
  wait_text(18, 3, "NOT RIGHT. THE ANSWER IS");
  EXPECT_TRUE(shows_at(screen(), 20, 30, kEvilVerseShown)) << screen().text();
  type(" ");
  wait_end_screen();
  EXPECT_TRUE(shows_at(screen(), 9, 4, kEvilLine1Shown)) << screen().text();
  type("q");
  EXPECT_EQ(session().wait_exit(), 0);
  EXPECT_EQ(foreign_controls(session().raw_output()), "");
  expect_terminal_as_found();
}

// A file name's controls show as glyphs wherever the name is shown: the chooser on
// the terminal and in a transcript, --check, and the messages on standard error.
TEST_F(NivorHostile, AFileNamesControlsAreShownAsGlyphs) {
  write_file(dir_.file(kEvilName), two_questions());
  start_nivor();
  wait_text(3, 3, "CHOOSE A QUESTION SET");
  EXPECT_TRUE(shows_at(screen(), 5, 6, kEvilNameShown)) << screen().text();
  type_esc();
  EXPECT_EQ(session().wait_exit(), 0);
  EXPECT_EQ(foreign_controls(session().raw_output()), "");

  ChildSetup setup;
  setup.program = NIVOR_BINARY;
  const std::string shown(kEvilNameShown);
  RedirectedRun run = run_redirected(dir_, "", InputKind::kFile, {"--check"}, {}, setup);
  EXPECT_EQ(run.out, shown + ": 2 records read, 0 lines skipped\n");
  run = run_redirected(dir_, "\nq\n", InputKind::kFile, {}, {}, setup);
  EXPECT_TRUE(run.out.starts_with("QUESTION SETS:\r\n  " + shown + " 2 QUESTIONS")) << run.out;
  EXPECT_NE(run.out.find("END OF THE ROUND: " + shown + ": 0 OF 1 RIGHT"), std::string::npos) << run.out;
  EXPECT_EQ(foreign_controls(run.out), "");
  run = run_redirected(dir_, "", InputKind::kFile, {"\x1b]0;Q\x07"}, {}, setup);
  EXPECT_EQ(run.err, "nivor: \u2190]0;Q\u2022: no such question set\n");
  run = run_redirected(dir_, "", InputKind::kFile, {"--\x1b" "c"}, {}, setup);
  EXPECT_TRUE(run.err.starts_with("nivor: unrecognized option '--\u2190" "c'\n")) << run.err;
  run = run_redirected(dir_, "", InputKind::kFile, {"--import", "--dry-run", "\x1b]0;X\x9b.csv", "Q"}, {}, setup);
  EXPECT_EQ(run.err, "nivor: \u2190]0;X\u00A2.csv: No such file or directory\n");  // a lone C1 byte as ¢
  ASSERT_EQ(::mkdir(dir_.file("D\x1b" "c.DAT").c_str(), 0755), 0);
  run = run_redirected(dir_, "", InputKind::kFile, {"--list", "D\x1b" "c"}, {}, setup);
  EXPECT_EQ(run.err, "nivor: D\u2190" "c.DAT: Is a directory\n");
}

}  // namespace
}  // namespace torgen::e2e
