#!/usr/bin/env bash
# scripts/start.sh's NIVOR.EXE and its messages, then scripts/uninstall.sh, as any
# user runs them: a scratch HOME, a scratch set directory and PREFIX in a scratch
# directory. torgen is started with --version, so it prints and ends. Checks that
# start.sh makes NIVOR.EXE a link to the nivor it installed by its full path when the
# directory has none (also when asked on a terminal, and not when the answer is no),
# leaves one that is there, replaces a link to nothing, names both programs, tells
# the truth about PATH from ~/.profile, keeps its lines within 80 columns, and that
# the uninstall removes every file of the install.
#
#   tests/scripts/start_link_test.sh WORK_DIR
#
# Builds the clone's build/release, as start.sh does; exits 77 (skipped) without
# script(1), which gives start.sh a terminal.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mkdir -p "$1" && cd "$1" && pwd)
command -v script >/dev/null || { echo "skipped: script (util-linux) is missing"; exit 77; }

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

scratch=$(mktemp -d "$work/run.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
home=$scratch/home
prefix=$scratch/prefix
sets=$scratch/sets
mkdir -p "$home" "$sets"

# Runs start.sh --version in the set directory as the user would, with standard
# input from `input` (a terminal through script(1) when `tty` is given); its
# standard error in $sets/err.
start() {
  local input=$1 tty=${2:-}
  local command="cd $(printf %q "$sets") && env -i HOME=$(printf %q "$home") PATH=/usr/bin:/bin \
PREFIX=$(printf %q "${PREFIX_FOR_RUN:-$prefix}") CMAKE_BUILD_PARALLEL_LEVEL=${JOBS:-4} \
$(printf %q "$here/scripts/start.sh") --version"
  if [[ -n $tty ]]; then
    printf '%s' "$input" | script -qec "$command 2> $(printf %q "$sets/err")" /dev/null > "$sets/out"
  else
    printf '%s' "$input" | bash -c "$command" > "$sets/out" 2> "$sets/err"
  fi
}

# start.sh's own lines of standard error: the build's are left out.
own_lines() { grep -v -e '^\[[0-9]*/[0-9]*\]' -e '^ninja:' -e '^-- ' "$sets/err" || true; }

echo "== no NIVOR.EXE, standard input not a terminal: the link is made, and said"
start ""
[[ $(<"$sets/out") == "torgen "* ]] || fail "torgen --version did not run: $(cat "$sets/out")"
[[ $(readlink "$sets/NIVOR.EXE") == "$prefix/bin/nivor" ]] || fail "NIVOR.EXE is not a link to $prefix/bin/nivor"
own_lines | grep -qxF "  NIVOR.EXE -> $prefix/bin/nivor" || fail "no word of the link made"
own_lines | grep -qF "torgen and nivor are installed in $prefix/bin" || fail "the install does not name both programs"
own_lines | grep -qF "(manual pages: man torgen, man nivor)" || fail "no word of both manual pages"
own_lines | grep -qxF "  export PATH=\"$prefix/bin:\$PATH\"" || fail "no PATH line"
# With paths as long as those of a user's home (/home/someone/.local/bin).
long=$(own_lines | sed "s|$scratch/prefix|/home/someone/.local|g" | awk 'length > 80')
[[ -z $long ]] || fail "lines longer than 80 columns: $long"
own_lines

echo "== NIVOR.EXE there, in any letter case: left alone, nothing said"
rm "$sets/NIVOR.EXE"
printf '#!/bin/sh\n# The author'"'"'s own.\n' > "$sets/nivor.exe"
start ""
[[ ! -e $sets/NIVOR.EXE && ! -L $sets/NIVOR.EXE ]] || fail "a NIVOR.EXE beside nivor.exe"
own_lines | grep -q 'NIVOR.EXE' && fail "a word of NIVOR.EXE though nivor.exe is there"
rm "$sets/nivor.exe"

echo "== a link to nothing is replaced"
ln -s "$scratch/gone/nivor" "$sets/NIVOR.EXE"
start ""
[[ $(readlink "$sets/NIVOR.EXE") == "$prefix/bin/nivor" ]] || fail "the link to nothing was not replaced"
own_lines | grep -qxF "  $scratch/gone/nivor" || fail "no word of the link to nothing"
rm "$sets/NIVOR.EXE"

echo "== on a terminal: asked; no makes nothing, and says how"
start $'n\n' tty
[[ ! -e $sets/NIVOR.EXE && ! -L $sets/NIVOR.EXE ]] || fail "NIVOR.EXE made though the answer was no"
grep -q "Make NIVOR.EXE a link to $prefix/bin/nivor? \[Y/n\]" "$sets/err" || fail "not asked on a terminal"
own_lines | grep -qxF "  ln -sf $prefix/bin/nivor NIVOR.EXE" || fail "no word of how to make it later"
start $'\n' tty
[[ $(readlink "$sets/NIVOR.EXE") == "$prefix/bin/nivor" ]] || fail "Enter at the question made no link"
rm "$sets/NIVOR.EXE"

echo "== PATH, as ~/.profile has it"
PREFIX_FOR_RUN=$home/.local start ""
own_lines | grep -qx "Add this line to ~/.profile, then log in again (or run it in this shell):" \
  || fail "without ~/.profile: no line to add"
printf 'if [ -d "$HOME/.local/bin" ] ; then\n    PATH="$HOME/.local/bin:$PATH"\nfi\n' > "$home/.profile"
PREFIX_FOR_RUN=$home/.local start ""
own_lines | grep -q "Your ~/.profile adds it at login" || fail "with ~/.local/bin in ~/.profile: not said so"
rm "$sets/NIVOR.EXE"

echo "== uninstall.sh removes every file of each install"
for p in "$prefix" "$home/.local"; do
  [[ -f $p/share/torgen/install_manifest.txt ]] || fail "no manifest in $p"
  status=0
  env HOME="$home" PREFIX="$p" "$here/scripts/uninstall.sh" 2> "$sets/uninstall.err" || status=$?
  [[ $status == 0 ]] || { fail "uninstall.sh ended with $status"; cat "$sets/uninstall.err"; }
  left=$(find "$p" -type f -o -type l)
  [[ -z $left ]] || fail "left in $p: $left"
  [[ ! -e $p/share/doc/torgen ]] || fail "$p/share/doc/torgen is still there"
done
! grep -qsF "$scratch" "$here/build/release/prefixes" || fail "the removed prefixes are still noted"

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "start.sh link checks passed"
