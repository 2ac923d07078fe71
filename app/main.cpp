// torgen: writes question sets for the scripture quiz program, then hands the
// process over to it. Its command line is the quiz program's, but for --help and
// --version alone, which print and exit before the terminal is touched.
//
// Memory too short for torgen (a tight `ulimit -v`) ends the run with "Out of memory"
// on a line of its own and status 1, never an abort: the allocator's new-handler gives
// the terminal back and reports it, since with that little memory even an exception
// may not be had. Only where a text function makes a new text does the shortage
// stay the error 14 "Out of string space" that answer entry reports.
#include <unistd.h>

#include "app/torgen_help.h"
#include "flow/flow.h"
#include "screen/hook.h"
#include "screen/screen_state.h"
#include "terminal/out_of_memory.h"
#include "terminal/terminal_console.h"

int main(int argc, char** argv, char** envp) {
  if (const std::optional<int> status = torgen::run_own_option(argc, argv)) return *status;
  torgen::report_out_of_memory("\r\nOut of memory\r\n", STDOUT_FILENO);
  static torgen::ScreenState screen;
  static torgen::KeyWatcher watcher;
  torgen::TerminalConsole console(screen, watcher);
  return torgen::run_flow(console, screen, watcher, argv, envp);
}
