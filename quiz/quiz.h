// nivor, the quiz program: its command line, the tools for authors that run without
// a screen (--check, --list, --csv, --json) and the quiz round on the console.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "quiz/set_questions.h"
#include "screen/hook.h"
#include "screen/screen_state.h"

namespace torgen::quiz {

struct Options {
  enum class Mode : std::uint8_t { kPlay, kCheck, kList, kCsv, kJson, kImport, kProgress, kHelp, kVersion, kUsageError };
  Mode mode = Mode::kPlay;
  bool shuffle = false;
  bool study = false;                 // --study: the questions due today, on a schedule
  bool json = false;                  // --progress --json
  std::optional<int> new_per_day;     // --new N: the most questions new in a day (else 20)
  std::optional<std::uint64_t> seed;  // given with --seed (which also shuffles)
  std::vector<std::string> sets;      // the set names given (for kImport: the one set)
  std::string error;                  // for kUsageError: what was wrong
  std::string import_file;            // for kImport: the CSV file to read
  bool dry_run = false;               // for kImport: report only, write nothing
};

// Reads nivor's command line (argv[0] is the program's own name).
Options parse_options(int argc, char** argv);

// The usage error of `option` given beside another of the modes that exclude each
// other (--check, --list, --csv, --json, --import, --progress).
std::string mode_clash(std::string_view option);

// Runs a mode that needs no console: --check, --list, --csv, --json, --import, --help,
// --version or the usage error. Writes to standard output and standard error;
// returns the exit status.
int run_tool(const Options& options);

// For a round of a set named on the command line, before the console starts: finds
// the set's file (replacing the name by it) and reads it into `named`, waiting for a
// writer with a note on standard error; else the one-line message on standard error
// and the exit status (1; 130 after a break during the wait).
std::optional<int> prepare_round(Options& options, std::optional<SetQuestions>& named);

// Plays on this console: the chooser (when no set is named), rounds, and the end.
// Returns the exit status: 0, 1 when no set can be found or read, 130 after a break.
int run_round(Console& console, ScreenState& screen, KeyWatcher& watcher, const Options& options,
              std::optional<SetQuestions>& named);

}  // namespace torgen::quiz
