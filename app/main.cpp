// torgen: writes question sets for the scripture quiz program, then hands the
// process over to it.
//
// Memory too short for torgen (a tight `ulimit -v`) ends the run with "Out of memory"
// on a line of its own and status 1, never an abort: the allocator's new-handler gives
// the terminal back and reports it, since with that little memory even an exception
// may not be had.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <string_view>

#include "terminal/terminal_console.h"
#include "flow/flow.h"
#include "screen/hook.h"
#include "screen/screen_state.h"

namespace {

// The start-up failure's report, its text alone, after the terminal is given back.
[[noreturn]] void out_of_memory() {
  static bool reporting = false;
  if (!reporting) {
    reporting = true;
    torgen::TerminalConsole::release_active();  // also one still taking over the terminal
  }
  std::string_view report = "\r\nOut of memory\r\n";
  while (!report.empty()) {
    const ssize_t put = ::write(STDOUT_FILENO, report.data(), report.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    report.remove_prefix(static_cast<std::size_t>(put));
  }
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv, char** envp) {
  (void)argc;
  std::set_new_handler(out_of_memory);
  static torgen::ScreenState screen;
  static torgen::KeyWatcher watcher;
  torgen::TerminalConsole console(screen, watcher);
  return torgen::run_flow(console, screen, watcher, argv, envp);
}
