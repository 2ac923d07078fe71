// Naming a question set: the naming screen, the 8-character limit with the bell,
// "Redo from start" for a comma, and the file name the set name gives.
#include "flow_harness.h"

namespace torgen::test {
namespace {

const std::string kInstruction = "DO NOT ENTER AN EXTENSION!  THE FILE NAME WILL BE GIVEN A .DAT EXTENSION.";

// The naming screen of the first set, drawn in the text mode found at start.
std::string naming_screen() {
  return rows_picture({{10, row_of({{10, "WHAT IS THE NAME FOR THIS QUESTION SET?"}})}, {16, row_of({{4, kInstruction}})}});
}

using NamingTest = FlowTest;

TEST_F(NamingTest, NamingScreenAndAnEightCharacterName) {
  then([this] {
    EXPECT_EQ(state_.mode, ScreenMode::kText);
    EXPECT_EQ(screen_text(), naming_screen());
    EXPECT_EQ(state_.cursor_row, 10);
    EXPECT_EQ(state_.cursor_column, 50) << "the name is typed after \"? \" in columns 48 and 49";
    console_.type_text("ABCDEFGH\r");
  });
  then([this] {
    EXPECT_EQ(state_.mode, ScreenMode::kGraphics) << "the entry form follows";
    EXPECT_EQ(bells(), 0);
    console_.type_text("WHO BUILT THE ARK?\r");
  });
  then_enter_all({"", "NOAH, MOSES OR ADAM", "NOAH", "GEN 6:14", "Y"});
  then([this] {
    EXPECT_EQ(file("ABCDEFGH.DAT"), "\"WHO BUILT THE ARK?\",\"\",\"NOAH, MOSES OR ADAM\",\"NOAH\",\"GEN 6:14\"\r\n");
  });
  EXPECT_EQ(run(), kStatusAfterBreak);
  EXPECT_TRUE(broke_off_);
}

TEST_F(NamingTest, NineCharactersRingTheBellAndStartTheNamingScreenAgain) {
  then_enter("ABCDEFGHI");
  then([this] {
    EXPECT_EQ(bells(), 1);
    EXPECT_EQ(screen_text(), naming_screen()) << "row 16 shows the instruction again, row 10 an empty prompt";
    EXPECT_EQ(state_.cursor_column, 50);
    console_.type_text("ABCDEFGH\r");
  });
  then([this] { EXPECT_EQ(state_.mode, ScreenMode::kGraphics); });
  EXPECT_EQ(run(), kStatusAfterBreak);
}

TEST_F(NamingTest, ACommaIsRefusedWithRedoFromStart) {
  then_enter("A,B");
  then([this] {
    const std::string screen = screen_text();
    EXPECT_NE(screen.find("Redo from start"), std::string::npos) << screen;
    EXPECT_EQ(state_.mode, ScreenMode::kText) << "still reading the name";
    console_.type_text("QUIZ\r");
  });
  then_question("Q", "", "", "", "");
  then_enter("Y");
  then([this] { EXPECT_EQ(file("QUIZ.DAT"), "\"Q\",\"\",\"\",\"\",\"\"\r\n"); });
  EXPECT_EQ(run(), kStatusAfterBreak);
}

struct NameCase {
  const char* typed;
  const char* file;
};

// How a case shows in test listings and failure messages.
[[maybe_unused]] void PrintTo(const NameCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class SetNames : public FlowTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(SetNames, TheSetNameFollowedByDatNamesTheFile) {
  then_enter(GetParam().typed);
  then_question("Q", "", "", "", "");
  then_enter("Y");
  then([this] { EXPECT_EQ(file(GetParam().file), "\"Q\",\"\",\"\",\"\",\"\"\r\n"); });
  EXPECT_EQ(run(), kStatusAfterBreak);
}

INSTANTIATE_TEST_SUITE_P(Naming, SetNames,
                         ::testing::Values(NameCase{"  ABCDEFGH  ", "ABCDEFGH.DAT"},  // blanks are not part of it
                                           NameCase{"", ".DAT"},                      // an empty name
                                           NameCase{"   ", ".DAT"},                   // blanks only
                                           NameCase{"quiz", "QUIZ.DAT"},              // the file system's upper case
                                           NameCase{"\"Q1\"", "Q1.DAT"}));           // a quoted item

}  // namespace
}  // namespace torgen::test
