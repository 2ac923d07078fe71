// torgen --help and --version: as the one argument each prints and exits with status
// 0 without taking the terminal (no alternate screen, no query, termios untouched);
// with anything beside it, or any other argument, the command line is the quiz
// program's and torgen runs as ever.
#include "e2e/e2e_support.h"

namespace torgen::e2e {
namespace {

class OwnOptions : public TorgenTest {};

TEST_F(OwnOptions, HelpAndVersionPrintAndLeaveTheTerminalAlone) {
  const struct {
    const char* arg;
    std::string starts;
  } cases[] = {
      {"--help", "Usage: torgen [ARGUMENT...]\r\n  or:  torgen --help|--version\r\n"},
      {"--version", "torgen " + std::string(TORGEN_VERSION_TEXT) + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    PtyOptions options;
    options.args = {c.arg};
    options.working_directory = dir_.path();
    session_ = std::make_unique<PtySession>(TORGEN_BINARY, options);
    EXPECT_EQ(session().wait_exit(), 0);
    const std::string& out = session().raw_output();
    EXPECT_TRUE(out.starts_with(c.starts)) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "no escape sequence: " << out;
    expect_terminal_as_found();
  }
}

// Redirected as well; the help's lines fit 80 columns.
TEST(OwnOptionsRedirected, HelpFitsEightyColumns) {
  TempDir dir;
  const RedirectedRun run = run_redirected(dir, "", InputKind::kPipe, {"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("every ARGUMENT is passed on"), std::string::npos);
  std::size_t start = 0;
  for (std::size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, 80u) << run.out.substr(start, end - start);
  }
}

// Any other command line is passed on: torgen shows its naming prompt, and the
// quiz program gets the arguments.
TEST(OwnOptionsRedirected, AnyOtherCommandLineIsTheQuizProgramsAndTorgenRuns) {
  const std::vector<std::string> lines[] = {{"--help", "x"}, {"x", "--version"}, {"--bogus"}, {"-h"}};
  for (const std::vector<std::string>& args : lines) {
    SCOPED_TRACE(args.front());
    TempDir dir;
    write_stand_in_quiz_program(dir, /*read_one_line=*/true);
    const RedirectedRun run = run_redirected(dir, "CASE\rONE\r\r\rA\rV\rY\rN\rN\rK", InputKind::kPipe, args);
    EXPECT_NE(run.out.find(text::kNamePrompt), std::string::npos) << run.out;
    EXPECT_EQ(run.status, 7);
    std::string expected;
    for (const std::string& a : args) expected += a + "\n";
    EXPECT_EQ(read_file(dir.file("args.txt")), expected);
  }
}

}  // namespace
}  // namespace torgen::e2e
