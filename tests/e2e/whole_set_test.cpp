// Whole runs of the real torgen in a pty: sets written question by question, the
// prompts that decide what comes next, the disk prompt, the wrong-disk message and
// the hand-off to the quiz program.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "e2e/e2e_support.h"

namespace torgen::e2e {
namespace {

const char* const kArkRecord = "\"WHO BUILT THE ARK?\",\"\",\"NOAH, MOSES OR ADAM\",\"NOAH\",\"GEN 6:14\"\r\n";
const char* const kQuotedRecord = "\" 'QUOTED', TOO \",\"SECOND LINE\",\"\",\"A, 'B'\",\"\"\r\n";

class WholeSet : public TorgenTest {
 protected:
  // Waits for a fresh form, as after every way back into the entry.
  void wait_fresh_form() {
    wait([](const VtermScreen& s) {
      return shows_at(s, 1, 4, text::kBanner) && s.row_text(8).find("MULTIPLE") == std::string::npos &&
             row_part(s, 5, 4, 74) == std::string(74, ' ') && s.cursor_row() == 5 && s.cursor_column() == 4;
    }, "a fresh form");
  }
  std::string set_file(const char* name) { return read_file(dir_.file(name)); }
};

TEST_F(WholeSet, ConfirmedQuestionsAreAppendedInOrderAndOthersAreNot) {
  start();
  type("SETX");
  type(key::kBackspace);
  name_set("1");

  // A confirmed question is in the file before the next prompt is shown.
  enter_question("WHO BUILT THE ARK?", "", "NOAH, MOSES OR ADAM", "noah", "GEN 6:14");
  answer_row23("y");
  wait_prompt23(18, text::kAnotherQuestion);
  EXPECT_EQ(set_file("SET1.DAT"), kArkRecord);

  // An empty reply means another question; blanks, commas and apostrophes are kept.
  answer_row23("");
  wait_fresh_form();
  enter_question(" 'QUOTED', TOO ", "SECOND LINE", "", "a, 'b'", "");
  answer_row23("Y");
  wait_prompt23(18, text::kAnotherQuestion);
  EXPECT_EQ(set_file("SET1.DAT"), std::string(kArkRecord) + kQuotedRecord);

  // Not confirmed, then re-entered: nothing is written.
  answer_row23("Y");
  wait_fresh_form();
  enter_question("DROPPED", "", "", "", "");
  answer_row23("N");
  wait_prompt23(18, text::kReenter);
  answer_row23("Y");
  wait_fresh_form();

  // Both question lines empty: the stop message, any key (F1 too), a fresh form.
  enter_question("", "", "CHOICES", "ANSWER", "VERSE");
  answer_row23("Y");
  wait([](const VtermScreen& s) { return shows_at(s, 23, 8, text::kBlankData); }, "the blank-data message");
  session().settle();
  EXPECT_TRUE(shows_at(screen(), 1, 4, text::kBanner));  // the form stays behind the message
  type(key::kF1);
  wait_fresh_form();

  // "yes" is not "Y"; an empty reply to re-entry drops the question.
  enter_question("KEPT?", "", "", "", "");
  answer_row23("yes");
  wait_prompt23(18, text::kReenter);
  answer_row23("");
  wait_prompt23(16, text::kAnotherSet);
  EXPECT_EQ(set_file("SET1.DAT"), std::string(kArkRecord) + kQuotedRecord);

  // Another set: the naming screen on the cleared graphics screen.
  answer_row23("");
  wait([](const VtermScreen& s) {
    return row_is(s, 10, 10, text::kNamePrompt) && row_is(s, 16, 4, text::kInstruction) && s.cursor_row() == 10 &&
           s.cursor_column() == 50;
  }, "the second naming screen");
  session().settle();
  for (int row = 1; row <= 25; ++row) {
    if (row != 10 && row != 16) {
      EXPECT_EQ(screen().row_text(row), "") << "row " << row;
    }
  }
  name_set("set2");
  enter_question("SECOND SET", "", "", "", "");
  answer_row23("Y");
  finish_to_disk_prompt();
  EXPECT_EQ(set_file("SET2.DAT"), "\"SECOND SET\",\"\",\"\",\"\",\"\"\r\n");
  EXPECT_EQ(set_file("SET1.DAT"), std::string(kArkRecord) + kQuotedRecord);
  EXPECT_EQ(list_dir(dir_.path()), (std::vector<std::string>{"SET1.DAT", "SET2.DAT"}));
}

class DiskPrompt : public TorgenTest {
 protected:
  // Names a set, stores one question and answers "N" twice: the disk prompt.
  void reach_disk_prompt() {
    name_set("QUIZ");
    enter_question("ONE", "", "", "", "");
    answer_row23("Y");
    finish_to_disk_prompt();
  }
  void wait_wrong_disk() {
    wait([](const VtermScreen& s) {
      return row_is(s, 18, 7, text::kWrongDisk) && row_is(s, 19, 27, text::kPressAnyKey) &&
             row_is(s, 12, 5, text::kDiskPrompt) && row_is(s, 14, 5, text::kDiskHint);
    }, "the wrong-disk message below the disk prompt");
  }
  void wait_disk_prompt_alone() {
    wait([](const VtermScreen& s) {
      return row_is(s, 12, 5, text::kDiskPrompt) && row_is(s, 14, 5, text::kDiskHint) && s.row_text(18).empty() &&
             s.row_text(19).empty();
    }, "the disk prompt alone");
  }
  // Presses a key and waits for the stand-in's first output.
  void hand_over() {
    type("K");
    wait([](const VtermScreen& s) { return s.text().find("NIVOR STARTED") != std::string::npos; },
         "the quiz program", 10s);
  }
};

TEST_F(DiskPrompt, WithoutTheQuizProgramEveryKeyBringsTheWrongDiskMessage) {
  start();
  reach_disk_prompt();
  session().settle();
  for (int row = 1; row <= 25; ++row) {
    if (row != 12 && row != 14) {
      EXPECT_EQ(screen().row_text(row), "") << "row " << row;
    }
  }
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    type(round == 0 ? std::string("K") : std::string(key::kF1));
    wait_wrong_disk();
    type(key::kEnter);
    wait_disk_prompt_alone();
  }
  EXPECT_EQ(list_dir(dir_.path()), std::vector<std::string>{"QUIZ.DAT"});
}

TEST_F(DiskPrompt, KeyHandsTheProcessAndTerminalToTheQuizProgram) {
  write_stand_in_quiz_program(dir_, /*read_one_line=*/true);
  start({"-x", "two words", "Q1"}, {"NIVOR_MARK=mark 42"});
  reach_disk_prompt();
  hand_over();
  // torgen's screen is gone and the terminal is back in its ordinary state: the line
  // typed now reaches the quiz program through the terminal's own line editing.
  EXPECT_FALSE(screen().alt_screen());
  EXPECT_TRUE(screen().cursor_visible());
  EXPECT_EQ(screen().text().find("PLACE YOUR PROGRAM DISK"), std::string::npos);
  type("typed after\r");
  EXPECT_EQ(session().wait_exit(5s), 7);
  EXPECT_EQ(read_file(dir_.file("args.txt")), "-x\ntwo words\nQ1\n");
  EXPECT_EQ(read_file(dir_.file("env.txt")), "mark 42");
  EXPECT_EQ(read_file(dir_.file("stdin.txt")), "typed after");  // the key "K" was used up
  EXPECT_EQ(session().termios_snapshot(), untouched_termios());
}

TEST_F(DiskPrompt, KeysTypedAheadRunTheWholeSetAndTheHandOffInOrder) {
  write_stand_in_quiz_program(dir_, /*read_one_line=*/true);
  start();
  // Every key of the run in one write: long fields come in faster than they are
  // echoed, and the key for the disk prompt is already waiting when it is shown.
  type("AHEAD\rTHE FIRST LINE OF A QUESTION TYPED WELL AHEAD OF THE SCREEN\rSECOND\rA, B\rb\rJOHN 3:16\rY\rN\rN\rK");
  wait([](const VtermScreen& s) { return s.text().find("NIVOR STARTED") != std::string::npos; }, "the quiz program",
       10s);
  type("\r");
  EXPECT_EQ(session().wait_exit(5s), 7);
  EXPECT_EQ(read_file(dir_.file("AHEAD.DAT")),
            "\"THE FIRST LINE OF A QUESTION TYPED WELL AHEAD OF THE SCREEN\",\"SECOND\",\"A, B\",\"B\",\"JOHN 3:16\"\r\n");
}

TEST_F(DiskPrompt, QuizProgramWithoutExecutePermissionIsTheWrongDiskUntilFixed) {
  write_stand_in_quiz_program(dir_, /*read_one_line=*/true);
  chmod(dir_.file("NIVOR.EXE").c_str(), 0644);
  start();
  reach_disk_prompt();
  type("K");
  wait_wrong_disk();
  chmod(dir_.file("NIVOR.EXE").c_str(), 0755);
  type("K");
  wait_disk_prompt_alone();
  hand_over();
  type("\r");
  EXPECT_EQ(session().wait_exit(5s), 7);
}

// A quiz program still being written (another process holds it open for writing)
// cannot be started yet: the wrong-disk message, and the next try once it is done.
TEST_F(DiskPrompt, QuizProgramBeingWrittenIsTheWrongDiskUntilDone) {
  write_stand_in_quiz_program(dir_, /*read_one_line=*/true);
  const int probe = open(dir_.file("NIVOR.EXE").c_str(), O_RDONLY | O_CLOEXEC);
  const bool leases = probe >= 0 && fcntl(probe, F_SETLEASE, F_RDLCK) == 0;
  close(probe);
  if (!leases) GTEST_SKIP() << "this file system takes no leases; the exec decides there";
  int writer = open(dir_.file("NIVOR.EXE").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  start();
  reach_disk_prompt();
  type("K");
  wait_wrong_disk();
  EXPECT_TRUE(screen().alt_screen()) << "nothing was taken down";
  close(writer);
  type("K");
  wait_disk_prompt_alone();
  hand_over();
  type("\r");
  EXPECT_EQ(session().wait_exit(5s), 7);
}

TEST_F(DiskPrompt, ExecutableThatIsNotARunnableProgramEndsWithR6006) {
  std::string mz = "MZ";
  mz.resize(512, '\0');
  write_file(dir_.file("NIVOR.EXE"), mz, 0755);
  start();
  reach_disk_prompt();
  type("K");
  EXPECT_EQ(session().wait_exit(5s), 255);
  session().settle();
  EXPECT_FALSE(screen().alt_screen());
  EXPECT_TRUE(screen().cursor_visible());
  EXPECT_NE(screen().text().find("run-time error R6006\n- bad format on exec"), std::string::npos) << screen().text();
  EXPECT_EQ(session().termios_snapshot(), untouched_termios());
}

}  // namespace
}  // namespace torgen::e2e
