// nivor: plays a round of a question set written by torgen, and checks, lists and
// exports sets for their authors.
//
// Memory too short for nivor ends it with "nivor: out of memory" and status 1, the
// terminal given back first, never an abort.
#include <unistd.h>

#include "quiz/quiz.h"
#include "screen/hook.h"
#include "screen/screen_state.h"
#include "terminal/out_of_memory.h"
#include "terminal/terminal_console.h"

int main(int argc, char** argv) {
  torgen::report_out_of_memory("nivor: out of memory\n", STDERR_FILENO);
  torgen::quiz::Options options = torgen::quiz::parse_options(argc, argv);
  if (options.mode != torgen::quiz::Options::Mode::kPlay) return torgen::quiz::run_tool(options);
  // A set named on the command line is read before the console starts.
  std::optional<torgen::quiz::SetQuestions> named;
  if (const std::optional<int> status = torgen::quiz::prepare_round(options, named)) return *status;
  static torgen::ScreenState screen;
  static torgen::KeyWatcher watcher;
  // Only a round played on the terminal takes the screen over; with its input
  // redirected the round is a plain transcript on standard output, also when that
  // is the terminal, and stays there after the end.
  torgen::ConsoleSetup setup;
  setup.program = "nivor";
  setup.plain_output = ::isatty(STDIN_FILENO) != 1;
  torgen::TerminalConsole console(screen, watcher, setup);
  return torgen::quiz::run_round(console, screen, watcher, options, named);
}
