#!/usr/bin/env bash
# Installs what the tests need, builds torgen twice (plain, and with AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs every test in both builds; the plain
# build's tests include the Debian package, built and run from a scratch root.
# Works from any directory: the builds are in the clone's build/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup-debian.sh" --tests
jobs=$(nproc)
status=0
for variant in plain sanitize; do
  dir="$here/build/test-$variant"
  sanitize=OFF
  [[ $variant == sanitize ]] && sanitize=ON
  cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTORGEN_SANITIZE=$sanitize -DTORGEN_WERROR=ON -DTORGEN_TESTS=ON >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== tests ($variant build)"
  (cd "$dir" && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j "$jobs") || status=1
done
exit $status
