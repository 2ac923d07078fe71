#!/usr/bin/env bash
# Builds torgen and starts it in the current terminal, in the current directory.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup-debian.sh"
cmake -S "$here" -B "$here/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DTORGEN_TESTS=OFF -DTORGEN_BENCH=OFF >/dev/null
cmake --build "$here/build/release" --target torgen
exec "$here/build/release/torgen" "$@"
