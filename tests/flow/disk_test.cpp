// The end of a run: the program-disk prompt, the wrong-disk message after a failed
// start and the prompt again, the hand-off to the quiz program, the error report of
// an untrapped error, and a run on redirected streams.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "flow_harness.h"

namespace torgen::test {
namespace {

// Plays authoring sessions to their end and checks what a key at the disk prompt leads to, or an
// error before it. The tests on a console queue keystrokes and checks as steps, and run() plays
// one step per wait for a key, so steps must stand in the order the flow asks. The quiz program is
// NIVOR.EXE in the fresh working directory; starting it fails unless the test writes one.
const std::string kDiskPrompt = "PLACE YOUR PROGRAM DISK BACK INTO DRIVE AND PRESS ANY KEY TO CONTINUE!";
const std::string kHardDisk = "(DISREGARD IF YOU ARE USING A HARD DISK, JUST PRESS ANY KEY TO CONTINUE)";
const std::string kWrongDisk = "YOU HAVE PLACED THE WRONG DISK INTO DRIVE, OR DISK HAS BEEN DAMAGED!";
const std::string kPressAnyKey = "PRESS ANY KEY TO CONTINUE";

// Compared with the whole screen, so a row not listed here must be blank.
std::string disk_prompt_screen() {
  return rows_picture({{12, row_of({{5, kDiskPrompt}})}, {14, row_of({{5, kHardDisk}})}});
}
std::string wrong_disk_screen() {
  return rows_picture({{12, row_of({{5, kDiskPrompt}})},
                       {14, row_of({{5, kHardDisk}})},
                       {18, row_of({{7, kWrongDisk}})},
                       {19, row_of({{27, kPressAnyKey}})}});
}

class DiskTest : public FlowTest {
 protected:
  // One stored question, then N to another question and N to another set.
  void author_one_set() {
    then_enter("SET");
    then_question("Q", "", "", "", "");
    then_enter_all({"Y", "N", "N"});
  }
};

TEST_F(DiskTest, WithoutTheQuizProgramEveryKeyBringsTheWrongDiskMessage) {
  author_one_set();
  then([this] {
    EXPECT_EQ(screen_text(), disk_prompt_screen());
    EXPECT_EQ(state_.mode, ScreenMode::kGraphics);
    console_.type(KeyEvent::character('x'));
  });
  then([this] {
    EXPECT_EQ(screen_text(), wrong_disk_screen()) << "rows 12 and 14 stay above the message";
    console_.type(KeyEvent::extended(72));  // Up ends the wait as well
  });
  then([this] {
    EXPECT_EQ(screen_text(), disk_prompt_screen()) << "the disk prompt again, on a cleared screen";
    console_.type(KeyEvent::extended(59));
  });
  then([this] { EXPECT_EQ(screen_text(), wrong_disk_screen()) << "the second failure is trapped too"; });
  EXPECT_EQ(run(), kStatusAfterBreak);
  EXPECT_EQ(console_.output.find("File not found"), std::string::npos) << "the error itself is never shown";
}

TEST_F(DiskTest, AKeyAlreadyWaitingStartsTheQuizProgramAtOnce) {
  then_enter("SET");
  then_question("Q", "", "", "", "");
  then_enter_all({"Y", "N"});
  // The x comes in the same step as the last answer, so it is already there when the disk prompt
  // appears. That prompt uses up no step, and the next one sees the wrong-disk message.
  then([this] { console_.type_text("N\rx"); });
  then([this] { EXPECT_EQ(screen_text(), wrong_disk_screen()); });
  EXPECT_EQ(run(), kStatusAfterBreak);
}

TEST_F(DiskTest, AnUntrappedErrorIsReportedAtTheCursorAndEndsTheRun) {
  then_enter("A.B");  // accepted here, refused by the file system when the question is stored
  then_question("Q", "", "", "", "");
  then_enter("Y");
  then([this] {
    const std::vector<std::string> rows = lines_of(screen_text());
    // The indexes below need all 25 rows. A failed ASSERT leaves only this lambda, with the space
    // untyped.
    ASSERT_EQ(rows.size(), 25u);
    EXPECT_EQ(rows[21], "Bad file name in line 0 of module TORGEN   at address 1F4A:0230");
    EXPECT_EQ(rows[22], "");
    EXPECT_EQ(rows[23], "Hit any key to return to system");
    console_.type(KeyEvent::character(' '));
  });
  EXPECT_EQ(run(), kStatusAfterError);
  EXPECT_TRUE(console_.released);
  EXPECT_FALSE(broke_off_);
  EXPECT_EQ(state_.mode, ScreenMode::kText) << "the start-up screen is back";
  // 67 is the 63 characters of the message plus two line ends of 2; a changed message needs a new
  // count.
  EXPECT_EQ(console_.output.substr(console_.output.size() - 67),
            "\r\nBad file name in line 0 of module TORGEN   at address 1F4A:0230\r\n")
      << "shown again on the terminal's main screen";
  EXPECT_EQ(console_.error_output, "This question was not stored in A.B.DAT:\n\"Q\",\"\",\"\",\"\",\"\"\r\n")
      << "the confirmed question given back after the report";
}

TEST_F(DiskTest, RedirectedStreamsRunTheDialogueAsBytes) {
  // Replaces console_ as a whole, so it has to come before feed_input().
  redirect(/*input=*/true, /*output=*/true);
  // In order: set name, two question lines (the second empty), choices, answer, verse, y to store,
  // two n's, and x for the disk prompt. The input then ends at the wrong-disk message.
  console_.feed_input("quiz\rWHO?\r\rA, B\rb\rV 1\ry\rn\rn\rx");
  EXPECT_EQ(run(), kStatusAfterError) << "the end of the input ends the run, the quiz program not started";
  EXPECT_EQ(file("QUIZ.DAT"), "\"WHO?\",\"\",\"A, B\",\"B\",\"V 1\"\r\n");
  const std::string& out = console_.output;
  EXPECT_NE(out.find("WHAT IS THE NAME FOR THIS QUESTION SET? "), std::string::npos);
  EXPECT_NE(out.find(kDiskPrompt + "\r\n"), std::string::npos);
  EXPECT_NE(out.find(kWrongDisk + "\r\n"), std::string::npos);
  EXPECT_EQ(out.find("Hit any key"), std::string::npos);
}

TEST_F(DiskTest, TheQuizProgramTakesOverWithTorgensArgumentsEnvironmentAndInput) {
  {
    // The inner block closes the script before the fork, so its text is written out and no
    // descriptor open for writing can make the exec fail.
    std::ofstream script("NIVOR.EXE");
    script << "#!/bin/sh\n"
              "printf '%s\\n' \"$@\" > args.txt\n"
              "printf '%s\\n' \"$PROBE\" > env.txt\n"
              "cat > stdin.txt\n"
              "exit 7\n";
  }
  std::filesystem::permissions("NIVOR.EXE", std::filesystem::perms::owner_all);
  std::ofstream("input.bin") << "bytes torgen never read\n";

  author_one_set();
  then([this] { console_.type(KeyEvent::character('x')); });
  // A successful exec replaces the calling process, so the flow runs in a child with its own copy
  // of the queued steps. The parent never plays its copy, and the check for leftover steps sits in
  // run(), which it does not call.
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The child runs the flow, which execs; only a failed hand-off comes back here.
    const int input = ::open("input.bin", O_RDONLY);
    ::dup2(input, STDIN_FILENO);
    static char program[] = "torgen", first[] = "--first", second[] = "two words";
    static char probe[] = "PROBE=from torgen's environment";
    static char* argv[] = {program, first, second, nullptr};
    static char* envp[] = {probe, nullptr};
    // Adding 100 keeps a failed hand-off apart from the script's 7: a break gives 230, an error
    // report 101.
    const int status = run(argv, envp);
    ::_exit(100 + status);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7) << "the quiz program's own exit status";
  EXPECT_EQ(file("args.txt"), "--first\ntwo words\n");
  EXPECT_EQ(file("env.txt"), "from torgen's environment\n");
  // cat copies descriptor 0 to its end, so a byte taken by torgen before the exec would be missing
  // here.
  EXPECT_EQ(file("stdin.txt"), "bytes torgen never read\n");
  EXPECT_EQ(file("SET.DAT"), "\"Q\",\"\",\"\",\"\",\"\"\r\n");
}

}  // namespace
}  // namespace torgen::test
