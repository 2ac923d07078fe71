// The texts of torgen --help and --version.
#include "app/torgen_help.h"

#include <unistd.h>

#include <string_view>

#include "posix/write_all.h"

#ifndef TORGEN_VERSION
// Used when the build defines no TORGEN_VERSION. Any replacement must be a quoted string too,
// since kVersion joins it to its neighbouring literals.
#define TORGEN_VERSION "0"
#endif

namespace torgen {

namespace {

constexpr std::string_view kHelp =
    "Usage: torgen [ARGUMENT...]\n"
    "  or:  torgen --help|--version\n"
    "Write the question sets of the scripture quiz program NIVOR on the PC screen\n"
    "it was made for, then hand over to the quiz program: NIVOR.EXE in the working\n"
    "directory, started with the same arguments and environment.\n"
    "\n"
    "torgen has no options: every ARGUMENT is passed on, unchanged, to the quiz\n"
    "program. Only --help or --version, as the one argument, is torgen's own.\n"
    "\n"
    "A set is named, then each question is typed into a form and confirmed with Y;\n"
    "it is appended at once to the set's file, NAME.DAT. With standard input a file\n"
    "or a pipe, each line is a reply. Ctrl+C ends a run with *Break*.\n"
    "\n"
    "In a set directory, NIVOR.EXE is a link to the quiz program nivor:\n"
    "  ln -s \"$(command -v nivor)\" NIVOR.EXE\n"
    "\n"
    "Exit status: 0 at a normal end, 1 after an error report (or when the input\n"
    "ends after the quiz program could not be started), 130 after a break;\n"
    "after the hand-off, the quiz program's own.\n"
    "\n"
    "Full documentation: man torgen\n";

// The three literals are joined at compile time; with the fallback the text is "torgen 0" and a
// newline.
constexpr std::string_view kVersion = "torgen " TORGEN_VERSION "\n";

}  // namespace

std::optional<int> run_own_option(int argc, char** argv) {
  // argc counts the program name, so 2 means one argument: "torgen --help X" has 3 and is passed
  // on. The test also keeps argv[1] from being read when there is none.
  if (argc != 2) return std::nullopt;
  const std::string_view arg = argv[1];
  // The caller tests whether a status is present, not its value, so 0 ends the run as well; a
  // failed write gives 1.
  if (arg == "--help") return write_all(STDOUT_FILENO, kHelp) ? 0 : 1;
  if (arg == "--version") return write_all(STDOUT_FILENO, kVersion) ? 0 : 1;
  // The match is exact and case-sensitive: "-h" or "--help=x" ends up here.
  return std::nullopt;
}

}  // namespace torgen
