#!/usr/bin/env bash
# Builds torgen, installs it with its manual page and starts it in the caller's
# terminal and working directory, with the arguments given here.
#
#   /path/to/clone/scripts/start.sh [ARGUMENT...]
#
# Installs into ~/.local (bin/torgen, share/man/man1/torgen.1.gz, share/doc/torgen);
# PREFIX=DIR installs into DIR instead, through sudo when the user cannot write it
# (PREFIX=/usr/local for every user of the machine). What the build and the install
# say goes to standard error, so a scripted run's standard output is torgen's alone.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
prefix=${PREFIX:-$HOME/.local}
build=$here/build/release

"$here/scripts/setup-debian.sh" >&2
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DTORGEN_TESTS=OFF -DTORGEN_BENCH=OFF >/dev/null
cmake --build "$build" >&2

install=(cmake --install "$build" --prefix "$prefix" --strip)
if ! { mkdir -p "$prefix" 2>/dev/null && [[ -w $prefix ]]; }; then
  install=(sudo "${install[@]}")
fi
"${install[@]}" >/dev/null
bin=$prefix/bin
echo "torgen is installed in $bin; its manual page: man torgen" >&2

found=$(command -v torgen || true)
if [[ $found != "$bin/torgen" ]]; then
  if [[ -n $found ]]; then
    echo "Note: the torgen found on your PATH is $found, not this one." >&2
  fi
  echo "Note: $bin is not on your PATH; add it, for example with" >&2
  echo "  echo 'export PATH=\"$bin:\$PATH\"' >> ~/.profile" >&2
  if [[ $bin == "$HOME/.local/bin" ]]; then
    echo "(Debian's own ~/.profile adds ~/.local/bin at the next login when it exists.)" >&2
  fi
fi
exec "$bin/torgen" "$@"
