// The error trap's decisions, resume, and the take-down that ends every run: the key
// prompt only after an error or a break with both streams on the console, its pause
// and type-ahead rule, the terminal given back, and the reason shown again afterwards.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qset/qset_file.h"
#include "screen/screen.h"
#include "supervision/supervisor.h"
#include "support/fake_console.h"
#include "support/picture.h"
#include "support/temp_dir.h"

namespace torgen {
namespace {

using test::FakeConsole;
using test::text_picture;

// A FakeConsole that also logs the take-down's calls in order.
class LoggingConsole : public FakeConsole {
 public:
  using FakeConsole::FakeConsole;
  // The take-down's calls and the events of the key prompt share this one list, so a test can
  // compare their whole order at once.
  std::vector<std::string> log;
  void discard_typeahead() override {
    log.push_back("discard");
    FakeConsole::discard_typeahead();
  }
  void release() override {
    log.push_back("release");
    FakeConsole::release();
  }
  void write_plain(std::string_view bytes) override {
    // Only text written after the release is logged, as that is what the user sees on the main
    // screen. The flag is read before the base call.
    if (released) log.push_back("main screen: " + std::string(bytes));
    FakeConsole::write_plain(bytes);
  }
};

constexpr int kLabel = 11;
// The second number is the offset. Reports print such a pair as four hex digits each, for example
// 1F4A:0240.
constexpr ErrorLocation kHere{0x1F4A, 0x02F8};
// The members are the error number, whether the condition is fatal, and which fatal condition it
// is.
const RuntimeError kFileNotFound{53, false, {}};
const RuntimeError kDiskFull{61, false, {}};

// One supervisor over a text-mode screen and a fake console.
struct Supervised {
  // The callbacks below capture this, so an instance has to stay where it was built. The members
  // are declared in the order they depend on each other, with the supervisor after the screen,
  // console and files it uses.
  explicit Supervised(bool input_console = true, bool output_console = true)
      : console(input_console, output_console), screen(state, console), supervisor(screen, console, files) {
    // Replaces the pause before the key prompt, so no test waits for real. It also captures the
    // top five rows while the report is still on the screen, before the terminal is released.
    supervisor.key_prompt_pause = [this] {
      console.log.push_back("pause");
      picture_at_pause = text_picture(state, 1, 5);
    };
    // Supplies a key when the console would sleep. The log entry proves that the prompt really
    // waited and did not take a key typed earlier.
    console.on_idle = [this] {
      console.log.push_back("key wait");
      console.type(KeyEvent::character('x'));
    };
  }
  // The pause callback is the only source of this entry, so finding it means the key prompt was
  // reached.
  bool prompted() const {
    for (const std::string& entry : console.log)
      if (entry == "pause") return true;
    return false;
  }

  ScreenState state;
  LoggingConsole console;
  Screen screen;
  QsetWriter files;
  Supervisor supervisor;
  std::string picture_at_pause;
};

TEST(Trap, TakesANumberedErrorOnlyWhenRegisteredIdleAndRunning) {
  Supervised run;
  EXPECT_EQ(run.supervisor.take_error(kFileNotFound, kHere), std::nullopt) << "no trap registered";
  // The number and location are recorded even when no trap takes the error.
  EXPECT_EQ(run.supervisor.error_number, 53);
  EXPECT_EQ(run.supervisor.error_location.offset, 0x02F8);

  run.supervisor.set_error_trap(kLabel);
  // A leftover value, there to show that take_error resets the line to 0.
  run.supervisor.error_line = 7;
  EXPECT_EQ(run.supervisor.take_error(kFileNotFound, kHere), kLabel);
  EXPECT_TRUE(run.supervisor.handler_active);
  EXPECT_EQ(run.supervisor.error_line, 0);

  // The trap is still registered, but an active handler keeps it from taking a second error.
  EXPECT_EQ(run.supervisor.take_error(kDiskFull, kHere), std::nullopt) << "an error inside the handler";
}

TEST(Trap, NeverTakesAFatalConditionOrAnErrorWhileTerminating) {
  Supervised fatal;
  fatal.supervisor.set_error_trap(kLabel);
  EXPECT_EQ(fatal.supervisor.take_error({0, true, FatalCondition::kOutOfStackSpace}, kHere), std::nullopt);
  EXPECT_FALSE(fatal.supervisor.handler_active);

  Supervised ending;
  ending.supervisor.set_error_trap(kLabel);
  ending.supervisor.terminating = true;
  EXPECT_EQ(ending.supervisor.take_error(kFileNotFound, kHere), std::nullopt);
}

// Resuming clears the active handler and the error number but keeps the trap label, so a retry
// loop can fail and be trapped again. Three rounds show that nothing is left over from the one
// before.
TEST(Trap, ResumeEndsTheHandlingAndKeepsTheTrapForTheNextFailure) {
  Supervised run;
  run.supervisor.set_error_trap(kLabel);
  for (int attempt = 0; attempt < 3; ++attempt) {
    ASSERT_EQ(run.supervisor.take_error(kFileNotFound, kHere), kLabel) << "attempt " << attempt;
    EXPECT_EQ(run.supervisor.resume_at(3), 3);
    EXPECT_FALSE(run.supervisor.handler_active);
    EXPECT_EQ(run.supervisor.error_number, 0);
    EXPECT_EQ(run.supervisor.trap_label, kLabel);
  }
}

TEST(Trap, ResumeWithoutAnErrorRaises20WhichGoesToTheTrap) {
  Supervised run;
  run.supervisor.set_error_trap(kLabel);
  try {
    run.supervisor.resume_at(3);
    FAIL() << "resume_at returned without an error being handled";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.number, err::kResumeWithoutError);
    // The failed resume left no handler active, so its own error can be trapped like any other.
    EXPECT_EQ(run.supervisor.take_error(error, kHere), kLabel);
  }
}

TEST(Trap, RemovingTheTrapOrEndingTheProgramInsideTheHandlerIsReported) {
  Supervised removed;
  removed.supervisor.set_error_trap(kLabel);
  ASSERT_EQ(removed.supervisor.take_error(kFileNotFound, kHere), kLabel);
  try {
    // Inside a handler, removing the trap raises the error being handled again, here 53, and the
    // trap no longer takes it.
    removed.supervisor.set_error_trap(std::nullopt);
    FAIL() << "the handled error was dropped";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.number, 53);
    EXPECT_EQ(removed.supervisor.take_error(error, kHere), std::nullopt);
  }

  Supervised ended;
  ended.supervisor.set_error_trap(kLabel);
  ASSERT_EQ(ended.supervisor.take_error(kFileNotFound, kHere), kLabel);
  try {
    // Ending inside a handler raises a different error, kNoResume. It is not trapped either,
    // because the handler is still active.
    ended.supervisor.end_program();
    FAIL() << "end_program ended the run inside the handler";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.number, err::kNoResume);
    EXPECT_EQ(ended.supervisor.take_error(error, kHere), std::nullopt);
  }
}

// Checks the whole order: pause, discard, wait, release, repeated report. Type-ahead is dropped
// after the pause, so a key typed during the pause cannot answer the prompt either.
TEST(TakeDown, ReportThenKeyPromptThenTerminalBackThenTheReasonAgain) {
  Supervised run;
  run.console.type(KeyEvent::character('a'));  // typed before the prompt: does not end the wait
  EXPECT_EQ(run.supervisor.report_and_terminate(kDiskFull, {0x1F4A, 0x0240}), 1);

  EXPECT_EQ(run.picture_at_pause,
            "\n"
            "Disk full in line 0 of module TORGEN   at address 1F4A:0240\n"
            "\n"
            "Hit any key to return to system\n");
  // The repeated text is the report alone, without the key prompt line, and with CR LF line ends.
  const std::string report = "\r\nDisk full in line 0 of module TORGEN   at address 1F4A:0240\r\n";
  EXPECT_EQ(run.console.log,
            (std::vector<std::string>{"pause", "discard", "key wait", "release", "main screen: " + report}));
  EXPECT_TRUE(run.console.released);
  EXPECT_TRUE(run.supervisor.terminating);
}

struct PromptCase {
  const char* name;
  bool input_console;
  bool output_console;
  // Selects which supervisor call ends the run: report_and_terminate, terminate_program after a
  // break, or end_program.
  enum { kError, kBreak, kNormalEnd } ending;
  bool prompt;
  int status;
};

TEST(TakeDown, KeyPromptOnlyAfterAnErrorOrBreakWithBothStreamsOnTheConsole) {
  const PromptCase cases[] = {
      {"error on the console", true, true, PromptCase::kError, true, 1},
      {"break on the console", true, true, PromptCase::kBreak, true, 130},
      {"normal end on the console", true, true, PromptCase::kNormalEnd, false, 0},
      {"error, input redirected", false, true, PromptCase::kError, false, 1},
      {"error, output redirected", true, false, PromptCase::kError, false, 1},
      {"break, both redirected", false, false, PromptCase::kBreak, false, 130},
  };
  for (const PromptCase& c : cases) {
    Supervised run(c.input_console, c.output_console);
    // No row expects -1, so a case the switch did not handle would fail.
    int status = -1;
    switch (c.ending) {
      case PromptCase::kError: status = run.supervisor.report_and_terminate(kFileNotFound, kHere); break;
      case PromptCase::kBreak: status = run.supervisor.terminate_program(/*after_break=*/true); break;
      case PromptCase::kNormalEnd: status = run.supervisor.end_program(); break;
    }
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(run.prompted(), c.prompt) << c.name;
    // The console is released in every row, prompt or not.
    EXPECT_TRUE(run.console.released) << c.name;
  }
}

TEST(TakeDown, RedirectedOutputGetsTheReportAsBytesAndNothingAfterIt) {
  Supervised run(/*input_console=*/true, /*output_console=*/false);
  run.supervisor.report_and_terminate({255, false, {}}, {0x1F4A, 0x0010});
  // Compares the entire output, so a key prompt or a second copy of the report would fail. Number
  // 255 has no message of its own and gets the general text.
  EXPECT_EQ(run.console.output, "\r\nUnprintable error in line 0 of module TORGEN   at address 1F4A:0010\r\n");
}

TEST(TakeDown, ABreakIsShownAgainOnTheMainScreen) {
  Supervised run;
  run.supervisor.terminate_program(/*after_break=*/true);
  ASSERT_FALSE(run.console.log.empty());
  // Being the last entry, it comes after the release. Unlike the text written at the cursor, this
  // copy ends its line.
  EXPECT_EQ(run.console.log.back(), "main screen: *Break*\r\n");
}

TEST(TakeDown, OpenFileIsWrittenOutAndClosed) {
  std::string dir_template = ::torgen::test::temp_template("torgen-supervision");
  ASSERT_NE(::mkdtemp(dir_template.data()), nullptr);
  // With a null buffer glibc allocates the string itself, which is why it is freed below.
  char* const previous = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(dir_template.c_str()), 0);
  {
    // The record is written but the file never closed here, so the take-down has to write it out
    // and close it.
    Supervised run;
    run.files.open_for_append("OPEN.DAT");
    run.files.write_record({"Q", "", "", "A", "V"});
    run.supervisor.report_and_terminate(kDiskFull, kHere);
    EXPECT_FALSE(run.files.is_open());
  }
  // Stays empty if the file was never created, so the comparison below fails in that case too. The
  // expected record is 19 bytes, well within the buffer.
  std::string bytes;
  if (FILE* file = std::fopen("OPEN.DAT", "rb")) {
    char buffer[64];
    bytes.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
    std::fclose(file);
  }
  EXPECT_EQ(bytes, "\"Q\",\"\",\"\",\"A\",\"V\"\r\n");
  // The file is removed by its relative name, so this must come before changing back. The
  // directory can only be removed once it is empty.
  std::remove("OPEN.DAT");
  EXPECT_EQ(::chdir(previous), 0);
  std::free(previous);
  ::rmdir(dir_template.c_str());
}

}  // namespace
}  // namespace torgen
