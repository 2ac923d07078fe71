// A round's questions read once: the items of every record, in file order, the lines
// skipped counted, and nothing read again from the file afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "quiz/set_questions.h"
#include "support/temp_dir.h"

namespace torgen::quiz {
namespace {

// A file of its own in $TMPDIR (else /tmp), removed at the end.
class SetQuestionsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = test::temp_template("set-questions");
    const int fd = ::mkstemp(pattern.data());
    ASSERT_GE(fd, 0);
    ::close(fd);
    path_ = pattern;
  }
  void TearDown() override { std::remove(path_.c_str()); }
  void write(const std::string& bytes) { std::ofstream(path_, std::ios::binary) << bytes; }
  static std::string joined(const RecordItems& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) text += "|";
      text += std::string(items[i]);
    }
    return text;
  }
  std::string path_;
};

TEST_F(SetQuestionsTest, HoldsEveryRecordsItemsAndCountsTheRest) {
  write("\"WHO BUILT THE ARK?\",\"\",\"NOAH, MOSES OR ADAM\",\"NOAH\",\"GEN 6:14\"\r\n"
        "BROKEN\r\n"
        "\"\",\"\",\"\",\"\",\"\"\n"
        "\"" + std::string(74, 'Q') + "\",\"\x82\",\"\",\"" + std::string(22, 'A') + "\",\"V\"\r\n"
        "\"TORN\r\n"
        "\"A\",\"B\",\"C\",\"D\",\"E\"\x1A\"NOT\",\"READ\",\"\",\"\",\"\"\r\n");
  LockWaiter wait;
  const SetQuestions set = SetQuestions::load(path_, wait);
  EXPECT_EQ(set.path(), path_);
  ASSERT_EQ(set.size(), 4u);
  EXPECT_EQ(joined(set.items(0)), "WHO BUILT THE ARK?||NOAH, MOSES OR ADAM|NOAH|GEN 6:14");
  EXPECT_EQ(joined(set.items(1)), "||||");
  EXPECT_EQ(joined(set.items(2)), std::string(74, 'Q') + "|\x82||" + std::string(22, 'A') + "|V");
  EXPECT_EQ(joined(set.items(3)), "A|B|C|D|E");
  EXPECT_EQ(set.skipped(), 2u);
}

// Once read, the questions are the set's as it was: a file cut short or removed
// afterwards changes nothing of the round.
TEST_F(SetQuestionsTest, PlaysFromMemoryOnceRead) {
  write("\"Q1\",\"\",\"\",\"A1\",\"V1\"\r\n\"Q2\",\"\",\"\",\"A2\",\"V2\"\r\n");
  LockWaiter wait;
  const SetQuestions set = SetQuestions::load(path_, wait);
  write("");
  std::remove(path_.c_str());
  ASSERT_EQ(set.size(), 2u);
  EXPECT_EQ(joined(set.items(1)), "Q2|||A2|V2");
}

TEST_F(SetQuestionsTest, AnEmptySetHasNoQuestions) {
  write("");
  LockWaiter wait;
  const SetQuestions set = SetQuestions::load(path_, wait);
  EXPECT_EQ(set.size(), 0u);
  EXPECT_EQ(set.skipped(), 0u);
}

}  // namespace
}  // namespace torgen::quiz
