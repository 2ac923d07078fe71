// The new-handler: with that little memory even an exception may not be had, so
// everything it does works without allocating.
#include "terminal/out_of_memory.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "keyboard/text.h"
#include "terminal/terminal_console.h"

namespace torgen {
namespace {

std::string_view g_report;
int g_fd = STDOUT_FILENO;

void out_of_memory() {
  if (making_text()) throw std::bad_alloc();
  static bool reporting = false;
  if (!reporting) {
    reporting = true;
    TerminalConsole::release_active();  // also one still taking over the terminal
  }
  std::string_view report = g_report;
  while (!report.empty()) {
    const ssize_t put = ::write(g_fd, report.data(), report.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    report.remove_prefix(static_cast<std::size_t>(put));
  }
  std::_Exit(1);
}

}  // namespace

void report_out_of_memory(std::string_view report, int fd) {
  g_report = report;
  g_fd = fd;
  std::set_new_handler(out_of_memory);
}

}  // namespace torgen
