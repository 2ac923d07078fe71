// The program hand-off: the first phase's numbered errors with nothing taken down,
// and, in a child process, the take-down, the replacement by the program with
// torgen's arguments and environment, and the messages of a refused start.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "qset/qset_file.h"
#include "errors/error.h"
#include "supervision/handoff.h"
#include "support/temp_dir.h"

namespace torgen {
namespace {

namespace fs = std::filesystem;

// Thrown by the take-down of the first-phase tests: the checks passed.
struct TakenDown {};

// What a child process wrote to standard output and how it ended.
struct ChildResult {
  std::string output;
  int exit_status = -1;
};

// A fresh working directory for each test.
class HandOff : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    std::string dir_template = ::torgen::test::temp_template("torgen-handoff");
    ASSERT_NE(::mkdtemp(dir_template.data()), nullptr);
    dir_ = dir_template;
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  static void write_file(const std::string& name, const std::string& bytes, fs::perms mode) {
    std::ofstream(name, std::ios::binary) << bytes;
    fs::permissions(name, mode);
  }
  static std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  // The error run_program raises for `name`; 0 when the checks pass and the
  // take-down is reached.
  static int first_phase(std::string_view name) {
    char* argv[] = {nullptr};
    try {
      run_program(name, argv, argv, [] { throw TakenDown{}; });
    } catch (const RuntimeError& error) {
      return error.number;
    } catch (const TakenDown&) {
      return 0;
    }
    return -1;
  }

  // Runs run_program in a child whose standard output is captured; the take-down
  // writes "taken down" there.
  static ChildResult hand_off_in_child(std::vector<std::string> args, std::vector<std::string> env) {
    int out[2];
    if (::pipe(out) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      std::vector<char*> envp;
      for (std::string& var : env) envp.push_back(var.data());
      envp.push_back(nullptr);
      try {
        run_program("NIVOR", argv.data(), envp.data(), [] { (void)!::write(STDOUT_FILENO, "taken down\n", 11); });
      } catch (...) {
      }
      ::_exit(99);
    }
    ::close(out[1]);
    ChildResult result;
    char buffer[4096];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) result.output.append(buffer, static_cast<std::size_t>(got));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  }

  fs::path previous_;
  fs::path dir_;
};

constexpr fs::perms kExecutable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec;
constexpr fs::perms kReadOnly = fs::perms::owner_read | fs::perms::owner_write;

// A stand-in quiz program: records its arguments and one environment variable.
const std::string kRecorder =
    "#!/bin/sh\n"
    "printf '%s\\n' \"$0\" \"$@\" > args.txt\n"
    "printf '%s\\n' \"$PROBE\" > env.txt\n"
    "exit 7\n";

TEST_F(HandOff, FirstPhaseFailuresRaiseTheirErrorsBeforeAnythingIsTakenDown) {
  EXPECT_EQ(first_phase("NIVOR"), err::kFileNotFound) << "no file";

  write_file("NIVOR", kRecorder, kExecutable);
  EXPECT_EQ(first_phase("NIVOR"), err::kFileNotFound) << "only NIVOR.EXE is tried";

  fs::create_directory("bin");
  write_file("bin/NIVOR.EXE", kRecorder, kExecutable);
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", (fs::current_path() / "bin").c_str(), 1);
  EXPECT_EQ(first_phase("NIVOR"), err::kFileNotFound) << "the search path is not searched";
  ::setenv("PATH", path.c_str(), 1);

  write_file("NIVOR.EXE", kRecorder, kReadOnly);
  EXPECT_EQ(first_phase("NIVOR"), err::kPathFileAccess) << "no execute permission";
  fs::remove("NIVOR.EXE");

  fs::create_directory("NIVOR.EXE");
  EXPECT_EQ(first_phase("NIVOR"), err::kPathFileAccess) << "a directory";
  fs::remove("NIVOR.EXE");

  ASSERT_EQ(::mkfifo("NIVOR.EXE", 0755), 0);
  EXPECT_EQ(first_phase("NIVOR"), err::kPathFileAccess) << "a FIFO, without hanging";
  fs::remove("NIVOR.EXE");

  write_file("NIVOR.EXE", "#!/bin/sh\nexit 0\n", kExecutable);
  EXPECT_EQ(first_phase("NIVOR"), err::kFileNotFound) << "shorter than the 28-byte header";

  write_file("NIVOR.EXE", kRecorder, kExecutable);
  EXPECT_EQ(first_phase("NIVOR"), 0);
  EXPECT_EQ(first_phase("nivor"), 0) << "the name is upper-cased";
  EXPECT_EQ(first_phase("NIVOR.COM"), err::kFileNotFound) << "a name's own extension is kept";
  EXPECT_EQ(first_phase("NIV*R"), err::kBadFileName);
}

TEST_F(HandOff, CompletedNameLimit) {
  // The completed name "C:\...\NAME.EXE" may hold 128 characters, the working
  // directory in front of it not counted.
  const std::size_t base = resolve_file_name("X", false).own_length - 1;
  auto name_of_length = [&](std::size_t full_length) {
    std::string name;
    while (base + name.size() + 8 < full_length) name += "ABCDEFG\\";
    return name + std::string(full_length - base - name.size(), 'B');
  };
  EXPECT_EQ(first_phase(name_of_length(124)), err::kFileNotFound);
  EXPECT_EQ(first_phase(name_of_length(125)), err::kBadFileName);
}

// A program file that another process holds open for writing cannot be started yet:
// refused in the first phase, before anything is taken down, and started once free.
TEST_F(HandOff, AProgramFileBeingWrittenIsNotStartableYet) {
  write_file("NIVOR.EXE", kRecorder, kExecutable);
  const int probe = ::open("NIVOR.EXE", O_RDONLY | O_CLOEXEC);
  const bool leases = probe >= 0 && ::fcntl(probe, F_SETLEASE, F_RDLCK) == 0;
  ::close(probe);
  if (!leases) GTEST_SKIP() << "this file system takes no leases; the exec decides there";
  const int writer = ::open("NIVOR.EXE", O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(first_phase("NIVOR"), err::kPermissionDenied);
  ::close(writer);
  EXPECT_EQ(first_phase("NIVOR"), 0);
}

// In a working directory deeper than a path Linux takes in one call, the program is
// started relative to it.
TEST_F(HandOff, AWorkingDirectoryDeeperThanPathMax) {
  const std::string component(200, 'd');
  int levels = 0;
  for (std::size_t depth = dir_.string().size(); depth <= PATH_MAX; depth += component.size() + 1, ++levels) {
    ASSERT_EQ(::mkdir(component.c_str(), 0755), 0);
    ASSERT_EQ(::chdir(component.c_str()), 0);
  }
  write_file("NIVOR.EXE", kRecorder, kExecutable);
  const ChildResult result = hand_off_in_child({"torgen", "one"}, {"PROBE=deep"});
  EXPECT_EQ(result.output, "taken down\n");
  EXPECT_EQ(result.exit_status, 7);
  EXPECT_EQ(read_file("args.txt"), "NIVOR.EXE\none\n");
  EXPECT_EQ(read_file("env.txt"), "deep\n");
  // The tree is deeper than remove_all can take by full paths: taken apart from inside.
  for (const char* name : {"NIVOR.EXE", "args.txt", "env.txt"}) ::unlink(name);
  for (; levels > 0; --levels) {
    ASSERT_EQ(::chdir(".."), 0);
    ASSERT_EQ(::rmdir(component.c_str()), 0);
  }
}

TEST_F(HandOff, TheProgramGetsTorgensArgumentsAndEnvironment) {
  write_file("NIVOR.EXE", kRecorder, kExecutable);
  const ChildResult result = hand_off_in_child({"torgen", "one", "two words", ""}, {"PROBE=hello there", "PATH=/usr/bin:/bin"});
  EXPECT_EQ(result.output, "taken down\n");
  EXPECT_EQ(result.exit_status, 7) << "the exit status is the program's own";
  EXPECT_EQ(read_file("args.txt"), (dir_ / "NIVOR.EXE").string() + "\none\ntwo words\n\n");
  EXPECT_EQ(read_file("env.txt"), "hello there\n");
}

TEST_F(HandOff, ARefusedStartEndsWithItsMessageAndStatus255) {
  struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> env;
    std::string message;
  };
  const Case cases[] = {
      {"an MZ executable", "MZ" + std::string(62, '\0'), {}, "\r\nrun-time error R6006\r\n- bad format on exec\r\n"},
      {"not a program at all", std::string(40, 'x'), {}, "\r\nrun-time error R6006\r\n- bad format on exec\r\n"},
      {"an environment too big", kRecorder, {"BIG=" + std::string(200000, 'e')},
       "\r\nrun-time error R6007\r\n- bad environment on exec\r\n"},
      {"a missing interpreter", "#!/nonexistent/interpreter/for/torgen\n", {},
       "\r\nrun-time error R6005\r\n- not enough memory on exec\r\n"},
  };
  for (const Case& c : cases) {
    write_file("NIVOR.EXE", c.program, kExecutable);
    const ChildResult result = hand_off_in_child({"torgen"}, c.env);
    EXPECT_EQ(result.output, "taken down\n" + c.message) << c.name;
    EXPECT_EQ(result.exit_status, 255) << c.name;
  }
}

// In a set directory NIVOR.EXE is a link to the installed nivor (an ELF program):
// the first phase follows the link, and nivor starts with torgen's arguments.
TEST_F(HandOff, ALinkToTheQuizProgramIsStarted) {
  for (const std::string& target : {std::string(NIVOR_BINARY), fs::relative(NIVOR_BINARY, dir_).string()}) {
    fs::remove("NIVOR.EXE");
    fs::create_symlink(target, "NIVOR.EXE");
    EXPECT_EQ(first_phase("NIVOR"), 0) << target;
    const ChildResult result = hand_off_in_child({"torgen", "--version"}, {});
    EXPECT_TRUE(result.output.starts_with("taken down\nnivor (torgen) ")) << result.output;
    EXPECT_EQ(result.exit_status, 0) << target;
  }
}

TEST_F(HandOff, ALinkToNothingStartableIsRefusedInTheFirstPhase) {
  fs::create_symlink(dir_ / "GONE", "NIVOR.EXE");
  EXPECT_EQ(first_phase("NIVOR"), err::kFileNotFound) << "a dangling link";
  fs::remove("NIVOR.EXE");
  fs::create_directory("SUB");
  fs::create_symlink(dir_ / "SUB", "NIVOR.EXE");
  EXPECT_EQ(first_phase("NIVOR"), err::kPathFileAccess) << "a link to a directory";
  fs::remove("NIVOR.EXE");
  fs::copy_file(NIVOR_BINARY, "nivor-copy");
  fs::permissions("nivor-copy", kReadOnly);
  fs::create_symlink(dir_ / "nivor-copy", "NIVOR.EXE");
  EXPECT_EQ(first_phase("NIVOR"), err::kPathFileAccess) << "a link to a program without execute permission";
}

}  // namespace
}  // namespace torgen
