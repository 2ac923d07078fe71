// Printer echo switched with Ctrl+PrtSc while keys come steadily: the printer gets
// exactly the keys typed while echo was on. The printer is a plain file bound over
// the printer device in a mount namespace of torgen's own (needs root; skipped
// elsewhere).
#include <thread>

#include "e2e/e2e_support.h"

namespace torgen::e2e {
namespace {

// Ctrl+PrtSc as a kitty-protocol terminal sends it.
constexpr std::string_view kCtrlPrtSc = "\x1b[57361;5u";

// Single quotes for a shell word.
std::string shell_quote(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class PrinterEcho : public TorgenTest, public testing::WithParamInterface<const char*> {
 protected:
  PrinterEcho() { kitty_terminal_ = true; }
  static bool can_unshare() { return std::system("unshare --mount true >/dev/null 2>&1") == 0; }
  // torgen in a pty and a mount namespace where `device` is the file printer.out.
  void start_with_printer(const std::string& device) {
    write_file(dir_.file("printer.out"), "");
    const std::string script = "mount -t tmpfs tmpfs /dev && mkdir -p $(dirname " + device + ") && : > " + device +
                               " && mount --bind " + shell_quote(dir_.file("printer.out")) + " " + device +
                               " && exec " + shell_quote(TORGEN_BINARY);
    PtyOptions options;
    options.working_directory = dir_.path();
    options.answer_kitty = true;
    options.args = {"--mount", "sh", "-c", script};
    session_ = std::make_unique<PtySession>("/usr/bin/unshare", options);
    wait_at(10, 10, text::kNamePrompt, 10, 50);
  }
  // Types each key 100 ms after the one before.
  void type_steadily(const std::vector<std::string_view>& keys) {
    for (std::string_view k : keys) {
      type(k);
      session().settle(std::chrono::milliseconds(1));
      std::this_thread::sleep_for(100ms);
    }
  }
};

TEST_P(PrinterEcho, SwitchesBeforeTheNextKeyGoesIntoTheLine) {
  if (!can_unshare()) GTEST_SKIP() << "needs unshare --mount (root)";
  start_with_printer(GetParam());
  type_steadily({"A", "B", kCtrlPrtSc, "C", "D", "E", kCtrlPrtSc, "F", "G"});
  wait_at(10, 50, "ABCDEFG", 10, 57);
  EXPECT_EQ(read_file(dir_.file("printer.out")), "CDE");
  type_steadily({kCtrlPrtSc, "H"});
  type(key::kEnter);
  wait_at(1, 4, text::kBanner, 5, 4);
  // The line end and what the form prints go to the printer too.
  EXPECT_EQ(read_file(dir_.file("printer.out")), "CDEH\r\n" + std::string(text::kBanner) + "\r\nQUESTION\r\n");
}

INSTANTIATE_TEST_SUITE_P(Devices, PrinterEcho, testing::Values("/dev/usb/lp0", "/dev/lp0"),
                         [](const testing::TestParamInfo<const char*>& p) {
                           return std::string(p.param) == "/dev/lp0" ? std::string("Parallel") : std::string("Usb");
                         });

}  // namespace
}  // namespace torgen::e2e
