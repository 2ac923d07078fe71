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
  # Another user's directory (PREFIX=/usr/local): only root may write there.
  echo "start.sh: installing torgen into $prefix (bin/torgen, its manual page and documentation)," >&2
  echo "  which only root may write to." >&2
  if [[ $(id -u) -ne 0 ]] && ! command -v sudo >/dev/null; then
    echo "start.sh: sudo is not installed. As root, run:" >&2
    printf -v line '%q ' "${install[@]}"
    echo "  ${line% }" >&2
    echo "or install into your own ~/.local: run start.sh without PREFIX." >&2
    exit 1
  fi
  install=(sudo -p "[sudo] password for %u, to install torgen into $prefix: " "${install[@]}")
fi
if ! "${install[@]}" >/dev/null; then
  echo "start.sh: the install failed. As root, run:" >&2
  printf -v line '%q ' cmake --install "$build" --prefix "$prefix" --strip
  echo "  ${line% }" >&2
  exit 1
fi
bin=$prefix/bin
echo "torgen is installed in $bin; its manual page: man torgen" >&2

# Whether torgen and man torgen work in any directory depends on PATH alone (man finds
# the manual page beside a bin directory on PATH).
on_path=false
case ":$PATH:" in *":$bin:"*) on_path=true ;; esac
found=$(command -v torgen || true)
if ! $on_path; then
  echo "Note: $bin is not on your PATH, so \"torgen\" and \"man torgen\" work only once it is." >&2
  echo "Add this line to ~/.profile, then log in again (or run it in this shell):" >&2
  echo "  export PATH=\"$bin:\$PATH\"" >&2
  if [[ $bin == "$HOME/.local/bin" ]]; then
    echo "(Debian's own ~/.profile adds ~/.local/bin at login when the directory exists, so the next" >&2
    echo "login may already have it.)" >&2
  fi
elif [[ -n $found && $found != "$bin/torgen" ]]; then
  echo "Note: \"torgen\" on your PATH runs $found, which comes before $bin/torgen." >&2
fi
exec "$bin/torgen" "$@"
