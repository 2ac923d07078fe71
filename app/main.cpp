// torgen: writes question sets for the scripture quiz program, then hands the
// process over to it.
#include "terminal/terminal_console.h"
#include "flow/flow.h"
#include "screen/hook.h"
#include "screen/screen_state.h"

int main(int argc, char** argv, char** envp) {
  (void)argc;
  static torgen::ScreenState screen;
  static torgen::KeyWatcher watcher;
  torgen::TerminalConsole console(screen, watcher);
  return torgen::run_flow(console, screen, watcher, argv, envp);
}
