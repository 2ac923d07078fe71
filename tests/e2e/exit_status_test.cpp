// The exit status of every way a run of the real torgen ends, through redirected
// streams and on a terminal: 0 for a normal end (the end of a script at a key wait
// included), 1 after an error report, 130 after "*Break*", 1 for an end without the
// hand-off once a start of the quiz program has failed (130 after a break), and the
// hand-off's own: the quiz program's status, or 255 when it cannot be started.
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>

#include "e2e/e2e_support.h"

namespace torgen::e2e {
namespace {

// One set with one question, ended with "N" twice: the disk prompt comes next.
const std::string kOneSet = "CASE\rONE\r\r\rA\rV\rY\rN\rN\r";

// What the working directory holds for the run.
enum class Setup {
  kNothing,
  kQuizProgram,
  kLowerCaseQuizProgram,     // the stand-in as nivor.exe
  kNotExecutableQuizProgram, // NIVOR.EXE without its execute bits
  kUnrunnableQuizProgram,
  kLockedSet,
};

struct EndingCase {
  const char* name;
  Setup setup;
  std::string keys;  // typed (on a terminal) or the whole input (redirected)
  int status;
};

// How a case shows in test listings and failure messages.
[[maybe_unused]] void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

// Prepares the working directory; the descriptor that holds the set's lock, or -1.
int prepare(const TempDir& dir, Setup setup) {
  switch (setup) {
    case Setup::kNothing:
      return -1;
    case Setup::kQuizProgram:
      write_stand_in_quiz_program(dir, /*read_one_line=*/true);
      return -1;
    case Setup::kLowerCaseQuizProgram:
      write_stand_in_quiz_program(dir, /*read_one_line=*/true);
      EXPECT_EQ(rename(dir.file("NIVOR.EXE").c_str(), dir.file("nivor.exe").c_str()), 0);
      return -1;
    case Setup::kNotExecutableQuizProgram:
      write_stand_in_quiz_program(dir, /*read_one_line=*/true);
      EXPECT_EQ(chmod(dir.file("NIVOR.EXE").c_str(), 0644), 0);
      return -1;
    case Setup::kUnrunnableQuizProgram: {
      std::string mz = "MZ";
      mz.resize(512, '\0');
      write_file(dir.file("NIVOR.EXE"), mz, 0755);
      return -1;
    }
    case Setup::kLockedSet: {
      write_file(dir.file("CASE.DAT"), "");
      const int holder = open(dir.file("CASE.DAT").c_str(), O_RDONLY | O_CLOEXEC);
      EXPECT_EQ(flock(holder, LOCK_EX), 0);
      return holder;
    }
  }
  return -1;
}

const EndingCase kRedirectedEndings[] = {
    {"InputEndsAtTheDiskPrompt", Setup::kNothing, kOneSet, 0},
    {"InputEndsAtTheWrongDiskKeyWait", Setup::kNothing, kOneSet + "K", 1},
    {"InputEndsAtTheDiskPromptAfterAFailedStart", Setup::kNothing, kOneSet + "KK", 1},
    {"InputEndsAfterAQuizProgramThatIsNotExecutable", Setup::kNotExecutableQuizProgram, kOneSet + "K", 1},
    {"QuizProgramInLowerCaseIsStarted", Setup::kLowerCaseQuizProgram, kOneSet + "K", 7},
    {"InputEndsAtTheNamingPrompt", Setup::kNothing, "", 1},
    {"InputEndsInTheMiddleOfTheForm", Setup::kNothing, "HALF\rA LINE WITHOUT ITS END", 1},
    {"ANameTheFileSystemRefuses", Setup::kNothing, "A.B\rQ\r\r\r\r\rY\r", 1},
    {"ASetLockedPastTheWait", Setup::kLockedSet, kOneSet, 1},
    {"BreakWhileNaming", Setup::kNothing, "AB\x03", 130},
    {"BreakInTheForm", Setup::kNothing, "CASE\rON\x03", 130},
    {"QuizProgramsOwnStatus", Setup::kQuizProgram, kOneSet + "K", 7},
    {"QuizProgramThatCannotStart", Setup::kUnrunnableQuizProgram, kOneSet + "K", 255},
};

class RedirectedEnding : public testing::TestWithParam<EndingCase> {};

TEST_P(RedirectedEnding, ExitsWithItsStatus) {
  const EndingCase& c = GetParam();
  for (const InputKind kind : {InputKind::kFile, InputKind::kPipe}) {
    SCOPED_TRACE(kind == InputKind::kFile ? "from a file" : "from a pipe");
    if (c.setup == Setup::kLockedSet && kind == InputKind::kPipe) continue;  // one long wait is enough
    TempDir dir;
    const int holder = prepare(dir, c.setup);
    const RedirectedRun run = run_redirected(dir, c.keys, kind);
    if (holder >= 0) close(holder);
    EXPECT_EQ(run.status, c.status) << run.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Endings, RedirectedEnding, testing::ValuesIn(kRedirectedEndings),
                         [](const testing::TestParamInfo<EndingCase>& p) { return std::string(p.param.name); });

const EndingCase kTerminalEndings[] = {
    {"BreakWhileNaming", Setup::kNothing, "AB\x03", 130},
    {"BreakInTheForm", Setup::kNothing, "CASE\rON\x03", 130},
    {"ANameTheFileSystemRefuses", Setup::kNothing, "A.B\rQ\r\r\r\r\rY\r", 1},
    {"QuizProgramsOwnStatus", Setup::kQuizProgram, kOneSet + "K", 7},
    {"QuizProgramThatCannotStart", Setup::kUnrunnableQuizProgram, kOneSet + "K", 255},
};

class TerminalEnding : public TorgenTest, public testing::WithParamInterface<EndingCase> {};

// The keys go in at once; then Enter is pressed until torgen ends: it answers the key
// prompt after an error or a break, and the stand-in quiz program's line.
TEST_P(TerminalEnding, ExitsWithItsStatusAndGivesTheTerminalBack) {
  const EndingCase& c = GetParam();
  const int holder = prepare(dir_, c.setup);
  start();
  type(c.keys);
  const int status = press_until_exit(key::kEnter);
  if (holder >= 0) close(holder);
  EXPECT_EQ(status, c.status) << screen().text();
  expect_terminal_as_found();
}

INSTANTIATE_TEST_SUITE_P(Endings, TerminalEnding, testing::ValuesIn(kTerminalEndings),
                         [](const testing::TestParamInfo<EndingCase>& p) { return std::string(p.param.name); });

class WrongDiskEnding : public TorgenTest {};

// A break while the wrong-disk message stands, and at the disk prompt shown again
// after it: 130. A break at the disk prompt before any start: 130 as well.
TEST_F(WrongDiskEnding, ABreakAfterAFailedStartIs130) {
  for (const int starts : {0, 1, 2}) {
    SCOPED_TRACE(std::to_string(starts) + " failed starts");
    session_.reset();
    start();
    type(kOneSet);
    wait([](const VtermScreen& s) { return s.text().find(text::kDiskPrompt) != std::string::npos; }, "the disk prompt");
    if (starts >= 1) {
      type("K");
      wait([](const VtermScreen& s) { return s.text().find(text::kWrongDisk) != std::string::npos; },
           "the wrong-disk message");
    }
    if (starts >= 2) {
      type("K");
      wait([](const VtermScreen& s) { return s.text().find(text::kWrongDisk) == std::string::npos; },
           "the disk prompt again");
    }
    type(key::kCtrlC);
    EXPECT_EQ(press_until_exit(key::kEnter), 130) << screen().text();
    expect_terminal_as_found();
  }
}

// Too little memory to start: "Out of memory" on a line of its own and status 1,
// never an abort. The limits tried run from one the loader itself cannot meet
// (status 127, before torgen) to one that lets the run end normally; somewhere
// between, torgen starts and finds too little.
TEST(OutOfMemory, AtStartIsReportedWithStatus1) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs far more address space than any limit here";
#else
  TempDir dir;
  write_file(dir.file("input"), "");
  int reported = 0;
  for (int kib = 2048; kib <= 16384; kib += 128) {
    SCOPED_TRACE("ulimit -v " + std::to_string(kib));
    const std::string command = "cd '" + dir.path() + "' && (ulimit -v " + std::to_string(kib) + " && exec '" +
                                TORGEN_BINARY + "' < input > out 2> err); echo $? > status";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const int status = std::stoi(read_file(dir.file("status")));
    const std::string out = read_file(dir.file("out"));
    ASSERT_TRUE(status == 127 || status == 1) << "status " << status << ", standard error: " << read_file(dir.file("err"));
    if (status == 1 && out == "\r\nOut of memory\r\n") ++reported;
    if (status == 1 && out != "\r\nOut of memory\r\n") {
      EXPECT_NE(out.find("Input past end of file"), std::string::npos) << out;  // enough memory: the normal end
      break;
    }
  }
  EXPECT_GT(reported, 0) << "no limit let torgen start without enough memory";
#endif
}

// Memory that runs out while torgen takes over the terminal: the terminal is given
// back as found before "Out of memory", and the status is 1.
class OutOfMemoryOnATerminal : public TorgenTest {};

TEST_F(OutOfMemoryOnATerminal, WhileTakingOverTheTerminalGivesItBack) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer keeps malloc to itself";
#else
  PtyOptions options;
  options.working_directory = dir_.path();
  options.env_extra = {std::string("LD_PRELOAD=") + FAIL_MALLOC_ON_SCREEN};
  session_ = std::make_unique<PtySession>(TORGEN_BINARY, options);
  EXPECT_EQ(session().wait_exit(10s), 1);
  expect_terminal_as_found();
  const std::string& out = session().raw_output();
  EXPECT_LT(out.rfind("\x1b[?1049l"), out.rfind("Out of memory")) << out;
#endif
}

// Torgen ignores SIGXFSZ while it runs, so that a file size limit is "Disk full"; the
// quiz program gets the disposition torgen found.
TEST(HandOffSignals, TheQuizProgramGetsTheFileSizeSignalAsFound) {
  for (const bool ignored_at_start : {false, true}) {
    SCOPED_TRACE(ignored_at_start ? "found ignored" : "found at its default");
    TempDir dir;
    write_file(dir.file("NIVOR.EXE"), "#!/bin/sh\ngrep '^SigIgn' /proc/self/status > sigign.txt\nexit 7\n", 0755);
    struct sigaction found {};
    struct sigaction start {};
    start.sa_handler = ignored_at_start ? SIG_IGN : SIG_DFL;
    sigaction(SIGXFSZ, &start, &found);
    const RedirectedRun run = run_redirected(dir, kOneSet + "K", InputKind::kPipe);
    sigaction(SIGXFSZ, &found, nullptr);
    ASSERT_EQ(run.status, 7) << run.out;
    const std::string line = read_file(dir.file("sigign.txt"));
    ASSERT_EQ(line.rfind("SigIgn:\t", 0), 0u) << line;
    const unsigned long long mask = std::stoull(line.substr(8), nullptr, 16);
    EXPECT_EQ((mask >> (SIGXFSZ - 1)) & 1, ignored_at_start ? 1u : 0u) << line;
  }
}

}  // namespace
}  // namespace torgen::e2e
