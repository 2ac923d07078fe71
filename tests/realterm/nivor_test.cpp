// nivor in real terminals: a whole round of a set in kitty (pixels) and in xterm
// (characters), each screen compared with what the quiz round shows over a
// FakeConsole with the same keys; a study session to its chart in kitty; and the
// loop in kitty, torgen handing over to nivor through the NIVOR.EXE link.
#include <X11/keysym.h>
#include <unistd.h>

#include <filesystem>

#include "realterm/realterm_test.h"

namespace torgen::realterm {
namespace {

const std::string kSet =
    "\"WHO BUILT THE ARK?\",\"\",\"NOAH, MOSES OR ADAM\",\"NOAH\",\"GEN 6:14\"\r\n"
    "\"WHO WAS FOUND IN A BASKET\",\"ON THE RIVER?\",\"\",\"MOSES\",\"EX 2:10\"\r\n";

class NivorRealTerm : public RealTermTest {
 protected:
  // Starts nivor with `args` (and the variables `environment`, "NAME=VALUE ...")
  // and takes it through `steps`, each screen compared with the model's; the
  // captures go to screens_.
  void play(const std::vector<std::string>& args, const std::vector<UserStep>& steps,
            const std::string& environment = "") {
    std::string command = (environment.empty() ? "" : "env " + environment + " ") + NIVOR_BINARY;
    for (const std::string& a : args) command += " " + a;
    drive_program(command, [&](const std::vector<UserStep>& some) { return run_nivor_model(dir_.path(), args, some); },
                  steps, {"nivor's first screen"});
  }
};

// The steps of a round of kSet: an answer right, one wrong, the end of the round.
const std::vector<UserStep> kRound = {{"noah\r"}, {" "}, {"AARON\r"}, {" "}};

class NivorRound : public NivorRealTerm, public testing::WithParamInterface<TerminalKind> {};

TEST_P(NivorRound, AWholeRoundShowsTheModelsScreens) {
  e2e::write_file(dir_.file("QUIZ.DAT"), kSet);
  open(GetParam());
  play({"QUIZ"}, kRound);
  ASSERT_FALSE(HasFailure());
  save_screenshot(screens_[1], std::string("nivor-question-") + terminal_name(GetParam()));
  terminal().type("q");
  EXPECT_EQ(terminal().wait_torgen_end(kScreenTimeout), std::optional<int>(0));
  EXPECT_EQ(terminal().file("stty.before"), terminal().file("stty.after")) << "the terminal's settings given back";
}

std::string kind_name(const testing::TestParamInfo<TerminalKind>& p) {
  switch (p.param) {
    case TerminalKind::kKitty: return "Kitty";
    case TerminalKind::kXtermSixel: return "XtermVt340";
    default: return "Xterm";
  }
}

// kitty's graphics, xterm's characters and xterm's sixel pixels as a VT340.
INSTANTIATE_TEST_SUITE_P(Terminals, NivorRound,
                         testing::Values(TerminalKind::kKitty, TerminalKind::kXterm, TerminalKind::kXtermSixel),
                         kind_name);

// A study session of kSet in kitty, both questions new: one right, one missed and
// asked again, and the end of the session with the chart of the boxes in the font's
// block characters (the README's screenshot).
TEST_F(NivorRealTerm, AStudySessionToItsChartInKitty) {
  e2e::write_file(dir_.file("QUIZ.DAT"), kSet);
  open(TerminalKind::kKitty);
  play({"--study", "QUIZ"}, {{"noah\r"}, {" "}, {"AARON\r"}, {" "}, {"moses\r"}, {" "}},
       "XDG_STATE_HOME=" + dir_.file("state"));
  ASSERT_FALSE(HasFailure());
  save_screenshot(screens_.back(), "nivor-study-end-kitty");
  terminal().type("q");
  EXPECT_EQ(terminal().wait_torgen_end(kScreenTimeout), std::optional<int>(0));
}

// The loop in kitty: torgen authors a question, its hand-off starts nivor through
// the NIVOR.EXE link, and nivor's chooser offers the set just written, which plays.
TEST_F(NivorRealTerm, TorgenHandsOverToNivorInKitty) {
  ASSERT_EQ(symlink(NIVOR_BINARY, dir_.file("NIVOR.EXE").c_str()), 0);
  open(TerminalKind::kKitty);
  // The terminal's colours, asked before torgen and nivor own the terminal.
  const std::uint32_t lit = ink();
  const std::uint32_t unlit = paper();
  terminal().start_torgen();
  for (const UserStep& step : std::vector<UserStep>{{"GENESIS\r"}, {"WHO WAS THE FIRST MAN?\r\r\radam\rGEN 2:7\r"},
                                                   {"Y\r"}, {"N\r"}, {"N\r"}}) {
    std::this_thread::sleep_for(300ms);
    send(step);
  }
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(std::filesystem::exists(dir_.file("GENESIS.DAT")));
  // The chooser, as the model shows it for the set just written.
  const ScreenState chooser = run_nivor_model(dir_.path(), {}, {});
  const ScreenState question = run_nivor_model(dir_.path(), {}, {{"\r"}});
  const Image chooser_image = scaled_plane(chooser, terminal().cell_width(), terminal().cell_height(), lit, unlit);
  const Image question_image = scaled_plane(question, terminal().cell_width(), terminal().cell_height(), lit, unlit);
  terminal().type("k");  // the key at the disk prompt
  expect_screen(chooser_image, cursor_cell(chooser), "nivor's chooser after the hand-off");
  terminal().press(XK_Return);
  expect_screen(question_image, cursor_cell(question), "the question just written");
  terminal().press(XK_Escape);
  std::this_thread::sleep_for(300ms);
  terminal().type("q");
  EXPECT_EQ(terminal().wait_torgen_end(kScreenTimeout), std::optional<int>(0));
}

}  // namespace
}  // namespace torgen::realterm
