#!/usr/bin/env bash
# Builds torgen and nivor, installs them with their manual pages, makes NIVOR.EXE in
# the working directory a link to nivor when there is none (asking first when
# standard input is a terminal), and starts torgen in the caller's terminal and
# working directory, with the arguments given here.
#
#   /path/to/clone/scripts/start.sh [ARGUMENT...]
#
# Installs into ~/.local (bin/torgen, bin/nivor, share/man/man1, share/doc/torgen,
# and share/torgen/install_manifest.txt, the list scripts/uninstall.sh removes);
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
as_root=()
if ! { mkdir -p "$prefix" 2>/dev/null && [[ -w $prefix ]]; }; then
  # Another user's directory (PREFIX=/usr/local): only root may write there.
  echo "start.sh: installing torgen and nivor (the programs, their manual pages" >&2
  echo "  and documentation) into $prefix, which only root may write to." >&2
  if [[ $(id -u) -ne 0 ]] && ! command -v sudo >/dev/null; then
    echo "start.sh: sudo is not installed. As root, run:" >&2
    printf -v line '%q ' "${install[@]}"
    echo "  ${line% }" >&2
    echo "or install into your own ~/.local: run start.sh without PREFIX." >&2
    exit 1
  fi
  as_root=(sudo -p "[sudo] password for %u, to install torgen into $prefix: ")
fi
if ! "${as_root[@]}" "${install[@]}" >/dev/null; then
  echo "start.sh: the install failed. As root, run:" >&2
  printf -v line '%q ' "${install[@]}"
  echo "  ${line% }" >&2
  exit 1
fi
# What was installed, kept in the prefix for scripts/uninstall.sh, and the prefix
# noted in the clone, so that the uninstall finds every install made from here.
"${as_root[@]}" install -D -m 644 "$build/install_manifest.txt" "$prefix/share/torgen/install_manifest.txt"
grep -qsxF -- "$prefix" "$build/prefixes" || echo "$prefix" >> "$build/prefixes"
bin=$prefix/bin
echo "start.sh: torgen and nivor are installed in $bin" >&2
echo "  (manual pages: man torgen, man nivor)." >&2

# Whether torgen, nivor and their manual pages work in any directory depends on PATH
# alone (man finds the pages beside a bin directory on PATH).
on_path=false
case ":$PATH:" in *":$bin:"*) on_path=true ;; esac
found=$(command -v torgen || true)
if ! $on_path; then
  echo "Note: $bin is not on your PATH, so" >&2
  echo "\"torgen\", \"nivor\" and their manual pages work only by their full path" >&2
  echo "until it is." >&2
  # Debian's ~/.profile for a new user adds ~/.local/bin at login when it exists;
  # root's own does not. What the user's ~/.profile says is the truth.
  if [[ $bin == "$HOME/.local/bin" ]] && grep -qs '\.local/bin' "$HOME/.profile"; then
    echo "Your ~/.profile adds it at login, so the next login has it; for this" >&2
    echo "shell, run:" >&2
  else
    echo "Add this line to ~/.profile, then log in again (or run it in this shell):" >&2
  fi
  echo "  export PATH=\"$bin:\$PATH\"" >&2
elif [[ -n $found && $found != "$bin/torgen" ]]; then
  echo "Note: \"torgen\" on your PATH runs $found," >&2
  echo "  which comes before $bin/torgen." >&2
fi

# torgen hands over to NIVOR.EXE in the directory it starts in, found in any letter
# case: without one, the first disk prompt would only say the disk is wrong. The
# link is made by nivor's full path, so it works before PATH has the install's bin.
nivor=$bin/nivor
shopt -s nullglob nocaseglob
present=([N]IVOR.EXE)
shopt -u nullglob nocaseglob
if ((${#present[@]} == 0)) || [[ -L ${present[0]} && ! -e ${present[0]} ]]; then
  if ((${#present[@]})); then
    target=$(readlink -- "${present[0]}")
    echo "start.sh: ${present[0]} here is a link to a file that is gone:" >&2
    echo "  ${target//[^[:print:]]/?}" >&2
    link=${present[0]}
  else
    echo "start.sh: this directory has no NIVOR.EXE, the quiz program that torgen" >&2
    echo "  starts at its end." >&2
    link=NIVOR.EXE
  fi
  reply=y
  if [[ -t 0 ]]; then
    read -r -p "Make $link a link to $nivor? [Y/n] " reply || reply=n
  fi
  printf -v mend '%q ' ln -sf "$nivor" "$link"
  if [[ $reply == [nN]* ]]; then
    echo "start.sh: no link made; to make it later:" >&2
    echo "  ${mend% }" >&2
  elif ln -sfn -- "$nivor" "$link" 2>/dev/null; then
    echo "start.sh: made $link a link to the nivor installed (rm $link undoes it):" >&2
    echo "  $link -> $nivor" >&2
  else
    echo "start.sh: could not make $link here; to make it:" >&2
    echo "  ${mend% }" >&2
  fi
fi
exec "$bin/torgen" "$@"
