// torgen: writes question sets for the scripture quiz program, then hands the
// process over to it.
//
// Memory too short to start (a tight `ulimit -v`) ends the run with "Out of memory"
// and status 1, the terminal given back by the console's destructor on the way out.
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string_view>

#include "terminal/terminal_console.h"
#include "flow/flow.h"
#include "screen/hook.h"
#include "screen/screen_state.h"

namespace {

// The start-up failure's report: its text alone, on a line of its own.
void report_out_of_memory() {
  std::string_view report = "\r\nOut of memory\r\n";
  while (!report.empty()) {
    const ssize_t put = ::write(STDOUT_FILENO, report.data(), report.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    report.remove_prefix(static_cast<std::size_t>(put));
  }
}

}  // namespace

int main(int argc, char** argv, char** envp) {
  (void)argc;
  static torgen::ScreenState screen;
  static torgen::KeyWatcher watcher;
  try {
    torgen::TerminalConsole console(screen, watcher);
    return torgen::run_flow(console, screen, watcher, argv, envp);
  } catch (const std::bad_alloc&) {
    report_out_of_memory();
    return 1;
  }
}
