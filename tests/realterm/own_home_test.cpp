// What a terminal of the tests writes stays in the test's directory: kitty and
// alacritty draw with mesa's OpenGL, which keeps a shader cache under
// XDG_CACHE_HOME, or else under the home of the user's passwd entry whatever HOME
// says; it must be in the terminal's own home, never in the user's.
#include <stdlib.h>

#include <filesystem>

#include "realterm/realterm_test.h"

namespace torgen::realterm {
namespace {

class OwnHome : public RealTermTest, public testing::WithParamInterface<TerminalKind> {};

// Mesa makes its cache when the terminal opens its window, before the shell in it
// says it is ready.
TEST_P(OwnHome, TheShaderCacheIsInTheTerminalsOwnHome) {
  if (getenv("MESA_SHADER_CACHE_DISABLE") != nullptr || getenv("MESA_SHADER_CACHE_DIR") != nullptr)
    GTEST_SKIP() << "mesa's shader cache is disabled or placed by MESA_SHADER_CACHE_*";
  open(GetParam(), Theme::kDefault, PixelNeed::kNone);
  if (IsSkipped()) return;
  EXPECT_TRUE(std::filesystem::is_directory(terminal().directory() + "/home/.cache/mesa_shader_cache"));
}

INSTANTIATE_TEST_SUITE_P(OpenGlTerminals, OwnHome, testing::Values(TerminalKind::kKitty, TerminalKind::kAlacritty),
                         [](const testing::TestParamInfo<TerminalKind>& p) {
                           return std::string(terminal_info(p.param).test_name);
                         });

}  // namespace
}  // namespace torgen::realterm
