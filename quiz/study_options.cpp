// Reading --study, --progress and --new N.
#include "quiz/study_options.h"

#include <string_view>

namespace torgen::quiz {

namespace {

// A count of new questions a day: 0 to 9999.
bool parse_new(std::string_view text, int& value) {
  // Four digits at most keep the sum at 9999 or below, so it cannot overflow; "0007" passes and
  // gives 7.
  if (text.empty() || text.size() > 4) return false;
  int v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  // Written only once the whole text has passed, so a refused value leaves the caller's variable
  // as it was.
  value = v;
  return true;
}

}  // namespace

std::optional<std::string> study_option(int argc, char** argv, int& i, Options& options, bool& mode_given) {
  const std::string_view arg = argv[i];
  if (arg == "--study") {
    options.study = true;
    return "";
  }
  // Only a --json that follows --progress is taken here; any other falls through to the end and is
  // left to the caller as not a study option.
  if (arg == "--json" && mode_given && options.mode == Options::Mode::kProgress) {
    options.json = true;
    return "";
  }
  if (arg == "--progress") {
    // The other order: --json came first and set its own mode. It becomes a flag here and the mode
    // is replaced below, so both orders end with kProgress and json set.
    if (mode_given && options.mode == Options::Mode::kJson) {
      options.json = true;
    } else if (mode_given && options.mode != Options::Mode::kProgress) {
      return mode_clash("--progress");
    }
    mode_given = true;
    options.mode = Options::Mode::kProgress;
    return "";
  }
  if (arg == "--new" || arg.starts_with("--new=")) {
    std::string_view value;
    if (arg == "--new") {
      if (i + 1 >= argc) return "option '--new' requires an argument";
      // Moves the caller's index too, so the value is not read again as an option. It is taken
      // whatever it looks like: "--new --study" ends as an invalid count.
      value = argv[++i];
    } else {
      value = arg.substr(6);
    }
    int count = 0;
    if (!parse_new(value, count)) return "invalid count of new questions '" + std::string(value) + "'";
    options.new_per_day = count;
    return "";
  }
  return std::nullopt;
}

std::string study_options_conflict(const Options& options) {
  const bool progress = options.mode == Options::Mode::kProgress;
  if (options.study && options.mode != Options::Mode::kPlay) {
    return "option '--study' cannot go with --check, --list, --csv, --json, --import or --progress";
  }
  if (options.study && options.sets.empty()) {
    return "option '--study' requires a set (on the chooser, F2 studies the marked set)";
  }
  if (options.study && options.shuffle) return "option '--study' cannot go with --shuffle or --seed";
  if (options.new_per_day && !options.study && !progress) return "option '--new' goes only with --study or --progress";
  return "";
}

}  // namespace torgen::quiz
