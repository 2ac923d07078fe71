// torgen's only options of its own: --help and --version, each as the one argument.
#pragma once

#include <optional>

namespace torgen {

// With exactly one argument, --help or --version, prints the help or the version on
// standard output and gives the exit status, before anything touches the terminal;
// for any other command line nothing (it is the quiz program's, passed on).
std::optional<int> run_own_option(int argc, char** argv);

}  // namespace torgen
