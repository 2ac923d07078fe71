#!/usr/bin/env bash
# Takes the screenshots in docs/screenshots anew: the tests on real terminals capture
# torgen in xterm and kitty, in two terminals with a dark theme, and nivor (a round and
# the end of a study) in kitty,
# each under a display server of its own, and ImageMagick turns the captures into PNG files.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup-debian.sh" --screenshots
build="$here/build/screenshots"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target torgen nivor realterm_tests
captures=$(mktemp -d)
trap 'rm -rf "$captures"' EXIT
TORGEN_SCREENSHOTS="$captures" "$build/tests/realterm_tests" \
  --gtest_filter="$(printf 'Terminals/Screens.NamingScreenAndEntryFormAreTheModels/%s:' Xterm Kitty Xfce4TerminalDark AlacrittyDark)Terminals/NivorRound.AWholeRoundShowsTheModelsScreens/Kitty:NivorRealTerm.AStudySessionToItsChartInKitty"
mkdir -p "$here/docs/screenshots"
# capture name : file name in docs/screenshots
for pair in naming-xterm:naming-screen form-xterm:entry-form-characters-xterm form-kitty:entry-form-pixels-kitty \
            form-xfce4-terminal-dark:entry-form-xfce4-terminal-dark form-alacritty-dark:entry-form-alacritty-dark \
            nivor-question-kitty:nivor-question-kitty nivor-study-end-kitty:nivor-study-end-kitty; do
  convert "$captures/${pair%%:*}.ppm" -strip "png:$here/docs/screenshots/${pair#*:}.png"
done
ls -l "$here/docs/screenshots"
