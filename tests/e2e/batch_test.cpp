// Characters typed faster than torgen handles them are put into the line together,
// up to 16 at a time, even when the first of them is read alone; a batch that does
// not fit the line's 255 characters is refused whole with one bell.
#include <algorithm>

#include "e2e/e2e_support.h"

namespace torgen::e2e {
namespace {

class Batch : public TorgenTest {
 protected:
  // Types `count` letters at the naming prompt, each after the echo of the one before
  // every 50, and waits until the last is shown.
  void type_slowly(char letter, int count) {
    for (int typed = 0; typed < count; typed += 50) {
      type(std::string(static_cast<std::size_t>(std::min(50, count - typed)), letter));
      wait([&](const VtermScreen& s) { return letters(s, letter) == typed + std::min(50, count - typed); },
           "the letters typed so far");
    }
  }
  static int letters(const VtermScreen& s, char letter) {
    const std::string text = s.text();
    return static_cast<int>(std::count(text.begin(), text.end(), letter));
  }
};

// Ten letters at once where only five fit: none goes in, one bell.
TEST_F(Batch, ABurstThatDoesNotFitIsRefusedWhole) {
  start();
  type_slowly('a', 250);
  session().settle(std::chrono::milliseconds(50));
  type("bbbbbbbbbb");
  wait([](const VtermScreen& s) { return s.bells() >= 1; }, "the bell");
  session().settle(std::chrono::milliseconds(100));
  EXPECT_EQ(screen().bells(), 1);
  EXPECT_EQ(letters(screen(), 'b'), 0) << screen().text();
  EXPECT_EQ(letters(screen(), 'a'), 250);
}

// Over the last two characters, then past the end: the burst overwrites two and adds
// four, one too many, so the whole of it is refused, the two it would overwrite too.
TEST_F(Batch, ABurstThatOverwritesAndGrowsPastTheLimitIsRefusedWhole) {
  start();
  type_slowly('a', 252);
  type("\x1b[D\x1b[D");
  session().settle(std::chrono::milliseconds(100));
  type("xyzwvu");
  wait([](const VtermScreen& s) { return s.bells() >= 1; }, "the bell");
  session().settle(std::chrono::milliseconds(100));
  EXPECT_EQ(screen().bells(), 1);
  EXPECT_EQ(letters(screen(), 'x'), 0) << screen().text();
  EXPECT_EQ(letters(screen(), 'a'), 252);
  // A burst that fits goes in whole.
  type("xyz");
  wait([](const VtermScreen& s) { return letters(s, 'z') == 1; }, "the burst that fits");
  EXPECT_EQ(letters(screen(), 'a'), 250);
  EXPECT_EQ(screen().bells(), 1) << screen().text();
}

}  // namespace
}  // namespace torgen::e2e
