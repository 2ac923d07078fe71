// The line that tells why the quiz program did not start: after a run that ended at
// the wrong-disk message, torgen writes on standard error, after the take-down, what
// is wrong with NIVOR.EXE and the ln line that makes it a link to nivor, found beside
// torgen's own executable, else on PATH, else a placeholder. The screen texts stay.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "e2e/e2e_support.h"

namespace torgen::e2e {
namespace {

// One question, "N" twice, then a key at the disk prompt: the start fails.
const std::string kToWrongDisk = "CASE\rONE\r\r\rA\rV\rY\rN\rN\rK";

// What stands in the working directory as NIVOR.EXE.
enum class Program { kNone, kNotExecutable, kTooShort, kDirectory, kDanglingLink };

void make_program(const TempDir& dir, Program program) {
  switch (program) {
    case Program::kNone:
      break;
    case Program::kNotExecutable:
      write_stand_in_quiz_program(dir, /*read_one_line=*/true);
      ASSERT_EQ(chmod(dir.file("NIVOR.EXE").c_str(), 0644), 0);
      break;
    case Program::kTooShort:
      write_file(dir.file("NIVOR.EXE"), "#!/bin/sh\nexit 0\n", 0755);
      break;
    case Program::kDirectory:
      ASSERT_EQ(mkdir(dir.file("nivor.exe").c_str(), 0755), 0);
      break;
    case Program::kDanglingLink:
      ASSERT_EQ(symlink("/nonexistent/nivor", dir.file("NIVOR.EXE").c_str()), 0);
      break;
  }
}

struct Cause {
  const char* name;
  Program program;
  std::string line;  // after "torgen: "; NIVOR stands for nivor's path
};

[[maybe_unused]] void PrintTo(const Cause& c, std::ostream* os) { *os << c.name; }

const Cause kCauses[] = {
    {"Missing", Program::kNone, "NIVOR.EXE is missing here; to start nivor: ln -s NIVOR NIVOR.EXE\n"},
    {"NotExecutable", Program::kNotExecutable,
     "NIVOR.EXE has no execute permission; to start nivor: ln -sf NIVOR NIVOR.EXE\n"},
    {"TooShortToBeAProgram", Program::kTooShort, "NIVOR.EXE is not a program; to start nivor: ln -sf NIVOR NIVOR.EXE\n"},
    {"ADirectoryGetsNoLink", Program::kDirectory, "nivor.exe is not a program\n"},
    {"ALinkToNothingIsReplaced", Program::kDanglingLink,
     "NIVOR.EXE is missing here; to start nivor: ln -sf NIVOR NIVOR.EXE\n"},
};

// The expected line with nivor's path in its place.
std::string expected_line(std::string line, const std::string& nivor) {
  const std::size_t at = line.find("NIVOR ");
  if (at != std::string::npos) line.replace(at, 5, nivor);
  return "torgen: " + line;
}

class FailedStartCause : public testing::TestWithParam<Cause> {};

// Redirected: the screen text is as ever, the status 1, and standard error holds the
// one line, with the nivor beside torgen (the build's own).
TEST_P(FailedStartCause, IsTheLineOnStandardError) {
  const Cause& c = GetParam();
  TempDir dir;
  make_program(dir, c.program);
  const RedirectedRun run = run_redirected(dir, kToWrongDisk, InputKind::kFile);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find(text::kWrongDisk), std::string::npos) << run.out;
  EXPECT_EQ(run.err, expected_line(c.line, NIVOR_BINARY));
}

INSTANTIATE_TEST_SUITE_P(Causes, FailedStartCause, testing::ValuesIn(kCauses),
                         [](const testing::TestParamInfo<Cause>& p) { return std::string(p.param.name); });

// A run without a failed start, and one whose start failed and then worked, write
// nothing on standard error.
TEST(FailedStart, NoLineWithoutAFailedStart) {
  TempDir dir;
  RedirectedRun run = run_redirected(dir, "CASE\rONE\r\r\rA\rV\rY\rN\rN\r", InputKind::kPipe);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

// torgen copied alone into a directory of its own: nivor is looked for on PATH (only
// its absolute directories), and without one the line has a placeholder.
TEST(FailedStart, NivorFromPathOrAPlaceholder) {
  TempDir dir;
  TempDir bin;
  ASSERT_TRUE(std::filesystem::copy_file(TORGEN_BINARY, bin.file("torgen")));
  ASSERT_EQ(mkdir(bin.file("on path").c_str(), 0755), 0);
  write_file(bin.file("on path/nivor"), "#!/bin/sh\n", 0755);
  write_file(dir.file("nivor"), "#!/bin/sh\n", 0755);  // relative PATH entries are not used
  struct PathCase {
    std::string path;
    std::string nivor;
  };
  const PathCase cases[] = {
      {".:" + bin.path() + "/on path:/usr/bin", "'" + bin.path() + "/on path/nivor'"},
      {".:/nonexistent", "/path/to/nivor"},
  };
  for (const PathCase& p : cases) {
    SCOPED_TRACE(p.path);
    ChildSetup setup;
    setup.program = "/usr/bin/env";
    const RedirectedRun run =
        run_redirected(dir, kToWrongDisk, InputKind::kFile, {"PATH=" + p.path, bin.file("torgen")}, {}, setup);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "torgen: NIVOR.EXE is missing here; to start nivor: ln -s " + p.nivor + " NIVOR.EXE\n");
  }
}

// On a terminal: the wrong-disk message, then Ctrl+C; the line stands below
// "*Break*" on the normal screen, written after the terminal was given back.
class FailedStartOnATerminal : public TorgenTest {};

TEST_F(FailedStartOnATerminal, TheLineComesAfterTheTakeDown) {
  start();
  name_set("CASE");
  enter_question("ONE", "", "", "A", "V");
  answer_row23("Y");
  finish_to_disk_prompt();
  type("k");
  wait_at(19, 27, text::kPressAnyKey, 19, 52);
  type(key::kCtrlC);
  EXPECT_EQ(press_until_exit(), 130);
  expect_terminal_as_found();
  const std::string line = "torgen: NIVOR.EXE is missing here; to start nivor: ln -s " + std::string(NIVOR_BINARY) +
                           " NIVOR.EXE";
  const std::string& out = session().raw_output();
  ASSERT_NE(out.rfind(line), std::string::npos) << out;
  EXPECT_LT(out.rfind("\x1b[?1049l"), out.rfind(line)) << "written after the alternate screen is left";
  EXPECT_LT(out.rfind("*Break*"), out.rfind(line));
}

}  // namespace
}  // namespace torgen::e2e
