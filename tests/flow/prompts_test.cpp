// The prompts on row 23 after the form: their places, the Y/N rules that lead from
// one state to the next, the blank-data stop and its key wait, and a second set.
#include <string>

#include "flow_harness.h"

namespace torgen::test {
namespace {

const std::string kConfirm = "IS THE ABOVE CORRECT (Y/N)";
const std::string kReenter = "WOULD YOU LIKE TO RE-ENTER THE QUESTION (Y/N)";
const std::string kBlankData = "YOU CANNOT ENTER BLANK DATA INTO FILE, PRESS ANY KEY TO RE-ENTER!";

class PromptTest : public FlowTest {
 protected:
  // Which wait the flow is in, told by where the cursor waits for the reply.
  std::string where() const {
    const int row = state_.cursor_row;
    const int column = state_.cursor_column;
    if (row == 23 && column == 55) return "CONFIRM";
    if (row == 23 && column == 65) return "REENTER";
    if (row == 23 && column == 66) return "ANOTHER_QUESTION";
    if (row == 23 && column == 68) return "ANOTHER_SET";
    if (row == 5 && column == 4) return "ENTRY";
    if (row == 10 && column == 50) return "NAMING";
    if (row == 24 && column == 1 && screen_text(23, 23) == row_of({{1, "#"}, {8, kBlankData}, {80, "#"}}))
      return "BLANK_DATA_STOP";
    if (screen_text(12, 12).find("PLACE YOUR PROGRAM DISK") != std::string::npos) return "DISK_PROMPT";
    return "row " + std::to_string(row) + " column " + std::to_string(column);
  }
  // At the next wait: expects to be in `state`, then types `reply` and Enter.
  void expect_then_enter(std::string state, std::string reply) {
    then([this, state, reply] {
      EXPECT_EQ(where(), state) << "before typing \"" << reply << "\"";
      console_.type_text(reply);
      console_.type(KeyEvent::character(13));
    });
  }
  // A question whose only text is `line1`, typed from the fresh form.
  void question(const std::string& line1) { then_question(line1, "", "", "", ""); }
  static std::string record(const std::string& line1) { return "\"" + line1 + "\",\"\",\"\",\"\",\"\"\r\n"; }
};

TEST_F(PromptTest, PromptsStandOnRow23OverWhatThePreviousOneLeft) {
  then_enter("SET");
  question("Q");
  then([this] {
    EXPECT_EQ(screen_text(23, 23), row_of({{1, "#"}, {27, kConfirm + "?"}, {80, "#"}}));
    EXPECT_EQ(where(), "CONFIRM") << "the reply is typed from column 55";
    console_.type_text(std::string(24, 'N') + "\r");  // columns 55..78
  });
  then([this] {
    EXPECT_EQ(screen_text(23, 23), row_of({{1, "#"}, {18, kReenter + "?"}, {65, std::string(14, 'N')}, {80, "#"}}))
        << "the end of the longer reply stays visible";
    EXPECT_EQ(where(), "REENTER");
    console_.type_text("\r");
  });
  then([this] { EXPECT_EQ(where(), "ANOTHER_SET"); });
  EXPECT_EQ(run(), kStatusAfterBreak);
  EXPECT_EQ(file("SET.DAT"), "<missing>") << "an unconfirmed question is never written";
}

TEST_F(PromptTest, YesAndNoRulesOfEveryPrompt) {
  then_enter("SET");
  question("Q1");
  expect_then_enter("CONFIRM", "yes");  // only Y confirms
  expect_then_enter("REENTER", "");     // anything but Y drops the question
  expect_then_enter("ANOTHER_SET", "");  // anything but N starts a new set
  then([this] {
    EXPECT_EQ(where(), "NAMING");
    EXPECT_EQ(file("SET.DAT"), "<missing>");
    console_.type_text("SET\r");
  });
  question("Q2");
  expect_then_enter("CONFIRM", "");
  expect_then_enter("REENTER", "y");
  then([this] {
    EXPECT_EQ(where(), "ENTRY");
    console_.type_text("Q3\r");
  });
  then_enter_all({"", "", "", ""});
  expect_then_enter("CONFIRM", "N");
  expect_then_enter("REENTER", "Y");
  question("Q4");
  expect_then_enter("CONFIRM", "y");
  expect_then_enter("ANOTHER_QUESTION", "");  // anything but N means another question
  question("Q5");
  expect_then_enter("CONFIRM", "Y");
  expect_then_enter("ANOTHER_QUESTION", "Y");
  question("Q6");
  expect_then_enter("CONFIRM", "Y");
  expect_then_enter("ANOTHER_QUESTION", "no");
  question("Q7");
  expect_then_enter("CONFIRM", "Y");
  expect_then_enter("ANOTHER_QUESTION", "n");
  expect_then_enter("ANOTHER_SET", "n");
  then([this] {
    EXPECT_EQ(where(), "DISK_PROMPT");
    EXPECT_EQ(file("SET.DAT"), record("Q4") + record("Q5") + record("Q6") + record("Q7"))
        << "the confirmed questions, in the order confirmed";
  });
  EXPECT_EQ(run(), kStatusAfterBreak);
}

TEST_F(PromptTest, BlankDataStopWaitsForAnyKeyAndWritesNothing) {
  then_enter("SET");
  then_question("", "", "CHOICES", "ANSWER", "VERSE");
  then_enter("Y");
  then([this] {
    EXPECT_EQ(where(), "BLANK_DATA_STOP");
    EXPECT_NE(screen_text(10, 10).find("CHOICES"), std::string::npos) << "the form is still shown";
    console_.type(KeyEvent::dropped());  // a key poll_key drops does not end the wait
  });
  then([this] {
    EXPECT_EQ(where(), "BLANK_DATA_STOP");
    console_.type(KeyEvent::extended(59));  // F1 ends it
  });
  then([this] {
    EXPECT_EQ(where(), "ENTRY");
    EXPECT_EQ(file("SET.DAT"), "<missing>");
  });
  // A key already waiting when the stop comes ends it at once.
  then_question("", "", "", "", "");
  then([this] {
    console_.type_text("Y\r");
    console_.type(KeyEvent::character('k'));
  });
  then([this] { EXPECT_EQ(where(), "ENTRY"); });
  // A second line alone, or a first line of blanks, is not blank data.
  then_question("", "SECOND LINE", "", "", "");
  expect_then_enter("CONFIRM", "Y");
  expect_then_enter("ANOTHER_QUESTION", "");
  then_question("   ", "", "", "", "");
  expect_then_enter("CONFIRM", "Y");
  then([this] {
    EXPECT_EQ(where(), "ANOTHER_QUESTION");
    EXPECT_EQ(file("SET.DAT"), "\"\",\"SECOND LINE\",\"\",\"\",\"\"\r\n\"   \",\"\",\"\",\"\",\"\"\r\n");
  });
  EXPECT_EQ(run(), kStatusAfterBreak);
}

TEST_F(PromptTest, ASecondSetIsNamedOnTheClearedGraphicsScreen) {
  then_enter("FIRST");
  question("ONE");
  then_enter_all({"Y", "N", "Y"});
  then([this] {
    EXPECT_EQ(state_.mode, ScreenMode::kGraphics) << "the graphics mode stays";
    EXPECT_EQ(screen_text(),
              rows_picture({{10, row_of({{10, "WHAT IS THE NAME FOR THIS QUESTION SET?"}})},
                            {16, row_of({{4, "DO NOT ENTER AN EXTENSION!  THE FILE NAME WILL BE GIVEN A .DAT EXTENSION."}})}}));
    EXPECT_EQ(where(), "NAMING");
    console_.type_text("SECOND\r");
  });
  question("TWO");
  then_enter("Y");
  then([this] {
    EXPECT_EQ(file("FIRST.DAT"), record("ONE"));
    EXPECT_EQ(file("SECOND.DAT"), record("TWO"));
  });
  EXPECT_EQ(run(), kStatusAfterBreak);
}

}  // namespace
}  // namespace torgen::test
