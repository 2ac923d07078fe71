// nivor and a set that another process keeps locked (flock LOCK_EX, as a writer
// holds it): the bounded wait with its note, the one-line message when it gives up,
// the other sets still checked and played, and a break during the wait.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

#include "e2e/e2e_support.h"
#include "e2e/nivor_support.h"

namespace torgen::e2e {
namespace {

constexpr std::string_view kWaiting = "nivor: LOCKED.DAT: locked by another program; waiting up to 5 seconds\n";
constexpr std::string_view kGaveUp = "nivor: LOCKED.DAT: locked by another program (waited 5 seconds)\n";

// Another process that holds flock(LOCK_EX) on a file: until it is destroyed, or
// for `release_after_ms` and then it ends.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path, int release_after_ms = -1) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
      (void)!::write(ready[1], "L", 1);
      if (release_after_ms < 0) {
        for (;;) ::pause();
      }
      const timespec span{release_after_ms / 1000, (release_after_ms % 1000) * 1000000L};
      ::nanosleep(&span, nullptr);
      ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    locked_ = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~LockHolder() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  bool locked_ = false;
};

RedirectedRun nivor(const TempDir& dir, std::vector<std::string> args) {
  ChildSetup setup;
  setup.program = NIVOR_BINARY;
  return run_redirected(dir, "", InputKind::kFile, std::move(args), {"TZ=UTC"}, setup);
}

class NivorLock : public NivorTest {
 protected:
  void SetUp() override {
    write_file(dir_.file("LOCKED.DAT"), two_questions());
    write_file(dir_.file("GOOD.DAT"), three_questions());
  }
  // nivor started in the pty, without waiting for a screen of its own.
  void start_bare(std::vector<std::string> args) {
    PtyOptions options;
    options.args = std::move(args);
    options.working_directory = dir_.path();
    session_ = std::make_unique<PtySession>(NIVOR_BINARY, options);
  }
};

// A writer that lets go within the wait: the note, then the set checked as ever.
TEST_F(NivorLock, CheckWaitsForAWriterThatLetsGo) {
  const LockHolder holder(dir_.file("LOCKED.DAT"), 300);
  ASSERT_TRUE(holder.locked());
  const RedirectedRun run = nivor(dir_, {"--check", "LOCKED"});
  EXPECT_EQ(run.out, "LOCKED.DAT: 2 records read, 0 lines skipped\n");
  EXPECT_EQ(run.err, kWaiting);
  EXPECT_EQ(run.status, 0);
}

// A lock that is kept: --check gives up on that set with one line and checks the
// next; --list and --json give up with status 1.
TEST_F(NivorLock, ToolsGiveUpOnAKeptLockAndGoOn) {
  const LockHolder holder(dir_.file("LOCKED.DAT"));
  ASSERT_TRUE(holder.locked());
  RedirectedRun run = nivor(dir_, {"--check", "LOCKED", "GOOD"});
  EXPECT_EQ(run.out, "GOOD.DAT: 3 records read, 0 lines skipped\n");
  EXPECT_EQ(run.err, std::string(kWaiting) + std::string(kGaveUp));
  EXPECT_EQ(run.status, 1);
  run = nivor(dir_, {"--check"});  // every set here, GOOD first
  EXPECT_EQ(run.out, "GOOD.DAT: 3 records read, 0 lines skipped\n");
  EXPECT_EQ(run.err, std::string(kWaiting) + std::string(kGaveUp));
  EXPECT_EQ(run.status, 1);
  for (const char* mode : {"--list", "--json"}) {
    run = nivor(dir_, {mode, "LOCKED"});
    EXPECT_EQ(run.out, "") << mode;
    EXPECT_EQ(run.err, std::string(kWaiting) + std::string(kGaveUp)) << mode;
    EXPECT_EQ(run.status, 1) << mode;
  }
}

// A round of a named set that stays locked: the note and the message in the
// terminal's own lines, status 1, and the terminal never taken over.
TEST_F(NivorLock, ANamedRoundGivesUpWithOneLine) {
  const LockHolder holder(dir_.file("LOCKED.DAT"));
  ASSERT_TRUE(holder.locked());
  start_bare({"LOCKED"});
  wait([](const VtermScreen& s) { return s.text().find(kWaiting.substr(0, kWaiting.size() - 1)) != std::string::npos; },
       "the note of the wait");
  EXPECT_EQ(session().wait_exit(10s), 1);
  EXPECT_NE(screen().text().find(kGaveUp.substr(0, kGaveUp.size() - 1)), std::string::npos) << screen().text();
  expect_terminal_as_found();
}

// Ctrl+C during the wait ends nivor with status 130 (not by the signal), the
// terminal as found, for a named round and for the tools.
TEST_F(NivorLock, ABreakDuringTheWaitIsStatus130) {
  const LockHolder holder(dir_.file("LOCKED.DAT"));
  ASSERT_TRUE(holder.locked());
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"LOCKED"}, {"--check", "LOCKED", "GOOD"}, {"--list", "LOCKED"}}) {
    start_bare(args);
    wait([](const VtermScreen& s) { return s.text().find("waiting up to 5 seconds") != std::string::npos; },
         "the note of the wait");
    type(key::kCtrlC);
    EXPECT_EQ(session().wait_exit(2s), 130) << args.front();
    EXPECT_EQ(session().term_signal(), 0) << args.front();
    expect_terminal_as_found();
  }
}

// The chooser shows a locked set as busy and plays the others; chosen, the busy set
// is waited for with a note on the screen, then nivor gives up with its message.
TEST_F(NivorLock, TheChooserShowsABusySetAndPlaysTheOthers) {
  const LockHolder holder(dir_.file("LOCKED.DAT"));
  ASSERT_TRUE(holder.locked());
  set_mtime("LOCKED.DAT", 1200000000);
  set_mtime("GOOD.DAT", 1100000000);
  start_nivor();
  wait_text(3, 3, "CHOOSE A QUESTION SET");
  EXPECT_TRUE(shows_at(screen(), 5, 6, "LOCKED.DAT    BUSY: LOCKED BY ANOTHER PROGRAM")) << screen().text();
  EXPECT_TRUE(shows_at(screen(), 6, 6, "GOOD.DAT      3 QUESTIONS")) << screen().text();
  type("good");
  type(key::kEnter);
  wait_question(1);
  EXPECT_TRUE(shows_at(screen(), 3, 3, "QUESTION 1 OF 3")) << screen().text();
  type_esc();
  wait_end_screen();
  type("s");
  wait_text(3, 3, "CHOOSE A QUESTION SET");
  type(key::kEnter);  // the marker stands on LOCKED.DAT, the newest
  wait_text(5, 4, "LOCKED.DAT IS LOCKED BY ANOTHER PROGRAM");
  EXPECT_TRUE(shows_at(screen(), 7, 4, "WAITING UP TO 5 SECONDS")) << screen().text();
  wait([](const VtermScreen& s) { return shows_at(s, 5, 4, "LOCKED.DAT: LOCKED BY ANOTHER PROGRAM (WAITED 5 SECONDS)"); },
       "the message that nivor gave up", 10s);
  type("x");
  EXPECT_EQ(session().wait_exit(), 1);
  expect_terminal_as_found();
  EXPECT_NE(screen().text().find(kGaveUp.substr(0, kGaveUp.size() - 1)), std::string::npos) << screen().text();
}

// A break while the chooser's set is waited for ends nivor with status 130, the
// terminal given back.
TEST_F(NivorLock, ABreakDuringTheChoosersWait) {
  const LockHolder holder(dir_.file("LOCKED.DAT"));
  ASSERT_TRUE(holder.locked());
  start_nivor();
  wait_text(3, 3, "CHOOSE A QUESTION SET");
  type("locked");
  type(key::kEnter);
  wait_text(5, 4, "LOCKED.DAT IS LOCKED BY ANOTHER PROGRAM");
  type(key::kCtrlC);
  EXPECT_EQ(press_until_exit(), 130);
  expect_terminal_as_found();
}

}  // namespace
}  // namespace torgen::e2e
