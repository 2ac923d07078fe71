// nivor: plays a round of a question set written by torgen, and checks, lists and
// exports sets for their authors.
//
// Memory too short for nivor ends it with "nivor: out of memory" and status 1, the
// terminal given back first, never an abort.
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string_view>

#include "quiz/quiz.h"
#include "screen/hook.h"
#include "screen/screen_state.h"
#include "terminal/terminal_console.h"

namespace {

torgen::TerminalConsole* g_console = nullptr;

[[noreturn]] void out_of_memory() {
  static bool reporting = false;
  if (!reporting) {
    reporting = true;
    if (g_console != nullptr) g_console->release();
  }
  constexpr std::string_view kReport = "nivor: out of memory\n";
  (void)!::write(STDERR_FILENO, kReport.data(), kReport.size());
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler(out_of_memory);
  torgen::quiz::Options options = torgen::quiz::parse_options(argc, argv);
  if (options.mode != torgen::quiz::Options::Mode::kPlay) return torgen::quiz::run_tool(options);
  if (const std::optional<int> status = torgen::quiz::prepare_round(options)) return *status;
  static torgen::ScreenState screen;
  static torgen::KeyWatcher watcher;
  torgen::TerminalConsole console(screen, watcher);
  g_console = &console;
  return torgen::quiz::run_round(console, screen, watcher, options);
}
