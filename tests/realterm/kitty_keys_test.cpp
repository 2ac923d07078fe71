// Real keys into the terminals with the kitty keyboard protocol that torgen turns on
// there (kitty, foot): Pause holds the run until the next key, which it swallows.
// (Esc at once and Ctrl+Pause are in terminals_test.cpp, for every terminal.)
#include "realterm/realterm_test.h"

namespace torgen::realterm {
namespace {

class KittyKeys : public RealTermTest, public testing::WithParamInterface<TerminalKind> {};

TEST_P(KittyKeys, PauseHoldsTheRunAndTheKeyThatEndsItIsSwallowed) {
  open(GetParam());
  if (IsSkipped()) return;
  drive({{"AB"}, {"D", false, /*paused_first=*/true}});
}

INSTANTIATE_TEST_SUITE_P(Terminals, KittyKeys, testing::Values(TerminalKind::kKitty, TerminalKind::kFoot),
                         [](const testing::TestParamInfo<TerminalKind>& p) {
                           return std::string(terminal_info(p.param).test_name);
                         });

}  // namespace
}  // namespace torgen::realterm
