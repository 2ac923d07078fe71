// Every way out of torgen on a real terminal gives it back as found: after the
// hand-off to the quiz program, an error report, a break and SIGTERM, the terminal's
// settings (stty -g) are those before torgen ran, and the window shows exactly what
// the same terminal shows for the shell's text and the reason the run ended printed
// as plain text: no image, no colour, no cursor shape of torgen's left behind.
#include <signal.h>

#include "realterm/realterm_test.h"

namespace torgen::realterm {
namespace {

using e2e::write_file;

enum class Ending { kHandOff, kErrorReport, kBreak, kSigterm };

// The exit status of each way out: the stand-in quiz program's own 7 after the
// hand-off, 1 after an error report, 130 after a break, death by SIGTERM.
int expected_status(Ending ending) {
  switch (ending) {
    case Ending::kHandOff: return 7;
    case Ending::kErrorReport: return 1;
    case Ending::kBreak: return 130;
    case Ending::kSigterm: return 128 + SIGTERM;
  }
  return -1;
}

// One way out on one terminal.
struct WayOutCase {
  const char* name;
  TerminalKind terminal;
  Ending ending;
};

// How a case shows in test listings and failure messages.
[[maybe_unused]] void PrintTo(const WayOutCase& c, std::ostream* os) { *os << c.name; }

// The keys to the disk prompt with one question written.
const std::vector<UserStep> kToDiskPrompt = {
    {"ARK\r"}, {"WHO BUILT THE ARK?\r\r\rnoah\rGEN 6:14\r"}, {"Y\r"}, {"N\r"}, {"N\r"}};
// A set name the file system refuses: the error report once the question is confirmed.
const std::vector<UserStep> kToErrorReport = {{"A.B\r"}, {"Q\r\r\r\r\r"}, {"Y\r"}};
const std::vector<UserStep> kToBreak = {{"ARK\r"}, {"PART"}, {"", true}};
const std::vector<UserStep> kOnTheForm = {{"ARK\r"}, {"SIG"}};

class WayOut : public RealTermTest, public testing::WithParamInterface<WayOutCase> {};

TEST_P(WayOut, TerminalIsGivenBackAsFound) {
  const WayOutCase& c = GetParam();
  open(c.terminal);
  if (IsSkipped()) return;
  write_file(dir_.file("NIVOR.EXE"), "#!/bin/sh\nprintf 'NIVOR STARTED\\n'\nexit 7\n", 0755);
  const std::vector<UserStep>& steps = c.ending == Ending::kHandOff      ? kToDiskPrompt
                                       : c.ending == Ending::kErrorReport ? kToErrorReport
                                       : c.ending == Ending::kBreak       ? kToBreak
                                                                          : kOnTheForm;
  // What the normal screen gets once torgen has left the alternate screen.
  std::string reason;
  if (c.ending == Ending::kHandOff) reason = "NIVOR STARTED\r\n";
  if (c.ending == Ending::kErrorReport || c.ending == Ending::kBreak) {
    std::vector<UserStep> to_end = steps;
    to_end.push_back({" "});  // answers the key prompt
    const ModelScreen model = run_model(to_end);
    ASSERT_TRUE(model.ended);
    for (const char ch : model.output)
      if (ch != '\a') reason += ch;
  }
  const std::string before = "\x1b[H\x1b[2JBEFORE TORGEN\r\n";
  const std::string after = "\r\nAFTER TORGEN";
  terminal().print(before + reason + after);
  const Image expected = terminal().settled();
  drive(steps, before);
  std::optional<int> status;
  switch (c.ending) {
    case Ending::kHandOff:
    case Ending::kErrorReport:
    case Ending::kBreak:
      status = press_until_end('x');
      break;
    case Ending::kSigterm:
      kill(terminal().torgen_pid(), SIGTERM);
      status = terminal().wait_torgen_end(kScreenTimeout);
      break;
  }
  ASSERT_TRUE(status.has_value()) << "torgen did not end";
  EXPECT_EQ(*status, expected_status(c.ending));
  EXPECT_EQ(terminal().file("stty.after"), terminal().file("stty.before"));
  terminal().print(after);
  const Image seen = terminal().settled();
  EXPECT_TRUE(seen == expected) << "the cells that differ from the shell's text alone:\n"
                                << cell_differences(expected, seen, terminal().cell_width(),
                                                    terminal().cell_height(), std::nullopt)
                                << first_cell_difference(expected, seen, terminal().cell_width(),
                                                         terminal().cell_height(), std::nullopt);
}

// Every way out on every terminal of the table, in its own colours.
std::vector<WayOutCase> way_out_cases() {
  static std::vector<std::string> names;  // the cases keep pointers into it
  std::vector<WayOutCase> out;
  const std::pair<Ending, const char*> endings[] = {{Ending::kHandOff, "HandOff"},
                                                    {Ending::kErrorReport, "ErrorReport"},
                                                    {Ending::kBreak, "Break"},
                                                    {Ending::kSigterm, "Sigterm"}};
  names.reserve(terminal_table().size() * std::size(endings));
  for (const TerminalInfo& row : terminal_table()) {
    for (const auto& [ending, name] : endings) {
      names.push_back(std::string(row.test_name) + name);
      out.push_back({names.back().c_str(), row.kind, ending});
    }
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Endings, WayOut, testing::ValuesIn(way_out_cases()),
                         [](const testing::TestParamInfo<WayOutCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace torgen::realterm
