// The real torgen on terminals whose replies come in an unusual way: the answer to the
// secondary attributes request in the primary's form, and replies that come after
// the start-up round trip, in pieces. None of their bytes reaches the naming prompt.
#include "e2e/e2e_support.h"

namespace torgen::e2e {
namespace {

class Replies : public TorgenTest {};

// As pyte and some small terminals do: CSI > c answered as CSI c. The cursor report
// that follows is a report, not Shift+F3, so no bell rings before the prompt.
TEST_F(Replies, SecondaryAttributesAnsweredAsPrimaryEndNothing) {
  replies_ = {{"\x1b[>c", "\x1b[?62;22c"}};
  start();
  session().settle(std::chrono::milliseconds(200));
  EXPECT_EQ(screen().bells(), 0);
  type("AB");
  wait_at(10, 50, "AB", 10, 52);
  EXPECT_EQ(screen().bells(), 0);
}

// After the round trip, replies in two pieces far more than the Esc timeout apart:
// none of their bytes is typed; the keys after them are.
TEST_F(Replies, LateRepliesInPiecesAreNoKeys) {
  start();
  const std::vector<std::pair<std::string, std::string>> pieces = {
      {"\x1b_Gi=1", ";OK\x1b\\"},
      {"\x1b_Gi=27;", "OK\x1b\\"},
      {"\x1b[6;1", "6;8t"},
      {"\x1b[4;4", "00;640t"},
      {"\x1bP>|XTerm(3", "79)\x1b\\"},
      {"\x1b]4;7;rgb:ba", "ba/c2c2/dede\x07"},
      {"\x1b[?6", "2;22c"},
  };
  for (const auto& [first, rest] : pieces) {
    type(first);
    session().settle(std::chrono::milliseconds(120));
    type(rest);
    session().settle(std::chrono::milliseconds(40));
  }
  type("AB");
  wait_at(10, 50, "AB", 10, 52);
  EXPECT_EQ(row_part(screen(), 10, 50), "AB");
  EXPECT_EQ(screen().bells(), 0);
}

}  // namespace
}  // namespace torgen::e2e
