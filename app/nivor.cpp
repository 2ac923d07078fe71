// nivor: plays a round of a question set written by torgen, and checks, lists and
// exports sets for their authors.
#include "quiz/quiz.h"
#include "screen/hook.h"
#include "screen/screen_state.h"
#include "terminal/terminal_console.h"

int main(int argc, char** argv) {
  torgen::quiz::Options options = torgen::quiz::parse_options(argc, argv);
  if (options.mode != torgen::quiz::Options::Mode::kPlay) return torgen::quiz::run_tool(options);
  if (const std::optional<int> status = torgen::quiz::prepare_round(options)) return *status;
  static torgen::ScreenState screen;
  static torgen::KeyWatcher watcher;
  torgen::TerminalConsole console(screen, watcher);
  return torgen::quiz::run_round(console, screen, watcher, options);
}
