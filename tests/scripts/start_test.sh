#!/usr/bin/env bash
# scripts/start.sh and scripts/setup-debian.sh as a new user without sudo meets them:
# a scratch user, made here, with a copy of the clone in its home. start.sh builds,
# installs into ~/.local, says that ~/.local/bin is not on PATH with the line for
# ~/.profile, makes NIVOR.EXE a link to ~/.local/bin/nivor, writes the manual pages
# with the paths of ~/.local, and runs torgen (a Linux text file as its script); the
# next run's first disk prompt hands over to nivor. PREFIX=/usr/local
# without sudo says what it would install and the line to run as root, and exits 1.
# setup-debian.sh with a package missing says which and why, and the apt-get line
# to run as root, and exits 1. Never "sudo: command not found".
#
#   tests/scripts/start_test.sh WORK_DIR
#
# Exits 77 (skipped) unless run as root (useradd), as CI runs it.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mkdir -p "$1" && cd "$1" && pwd)

if [[ $(id -u) -ne 0 ]] || ! command -v useradd >/dev/null || ! command -v runuser >/dev/null; then
  echo "skipped: needs root, useradd and runuser to make a scratch user"
  exit 77
fi

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

user=torgen-start-$$
home=$work/home-$$
cleanup() { userdel --remove "$user" >/dev/null 2>&1 || true; rm -rf "$home"; }
trap cleanup EXIT
chmod 755 "$work"
useradd --create-home --home-dir "$home" --shell /bin/bash "$user"
mkdir -p "$home/src" "$home/sets"
tar -C "$here" --exclude=./build --exclude=./.git -cf - . | tar -C "$home/src" -xf -
chown -R "$user:" "$home"

# Runs a command as the scratch user, with a fresh environment, no controlling
# terminal (so a sudo could not ask on one) and a PATH without ~/.local/bin.
as_user() {
  setsid -w runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" \
    CMAKE_BUILD_PARALLEL_LEVEL="${JOBS:-4}" \
    PATH="${STUB:+$STUB:}/usr/local/bin:/usr/bin:/bin" bash -c "$1"
}

echo "== start.sh into ~/.local"
printf 'QUIZ\nWHO BUILT THE ARK?\n\nNOAH, MOSES OR ADAM\nnoah\nGEN 6:14\nY\nN\nN\n' > "$home/sets/script.txt"
chown "$user:" "$home/sets/script.txt"
status=0
as_user "cd ~/sets && ~/src/scripts/start.sh < script.txt > session.log 2> start.err" || status=$?
[[ $status == 0 ]] || { fail "start.sh ended with status $status"; cat "$home/sets/start.err"; }
[[ -x $home/.local/bin/torgen ]] || fail "torgen is not in ~/.local/bin"
[[ -f $home/.local/share/man/man1/torgen.1.gz ]] || fail "the manual page is not in ~/.local/share/man"
grep -qF "$home/.local/bin is not on your PATH" "$home/sets/start.err" || fail "no note that ~/.local/bin is not on PATH"
grep -qxF "  export PATH=\"$home/.local/bin:\$PATH\"" "$home/sets/start.err" || fail "no line for ~/.profile"
[[ $(readlink "$home/sets/NIVOR.EXE") == "$home/.local/bin/nivor" ]] || fail "NIVOR.EXE is not a link to ~/.local/bin/nivor"
zcat "$home/.local/share/man/man1/torgen.1.gz" | grep -qF "${home//-/\\-}/.local/share/doc/torgen/docs/keys.md" \
  || fail "torgen(1) does not name the documentation in ~/.local"
# As man shows it, a path is whole, never hyphenated at a line's end.
MANWIDTH=80 man -l "$home/.local/share/man/man1/torgen.1.gz" 2> /dev/null \
  | grep -qF "$home/.local/share/doc/torgen/docs/keys.md" || fail "man torgen breaks the path of the documentation"
printf '"WHO BUILT THE ARK?","","NOAH, MOSES OR ADAM","NOAH","GEN 6:14"\r\n' > "$work/expected.DAT"
cmp -s "$work/expected.DAT" "$home/sets/QUIZ.DAT" || fail "the LF script did not store its question"

echo "== the first disk prompt hands over to nivor, through the link start.sh made"
status=0
as_user "cd ~/sets && printf 'QUIZ\nWHO WAS SECOND?\n\n\nabel\nGEN 4:2\nY\nN\nN\nkQUIZ\nnoah\nabel\nq\n' \
  | ~/src/scripts/start.sh > loop.log 2> loop.err" || status=$?
[[ $status == 0 ]] || { fail "the loop ended with status $status"; cat "$home/sets/loop.err"; }
grep -q 'END OF THE ROUND: QUIZ.DAT: 2 OF 2 RIGHT (100%)' "$home/sets/loop.log" || fail "nivor did not play the set"

echo "== start.sh with ~/.local/bin on PATH"
status=0
as_user "cd ~/sets && PATH=~/.local/bin:\$PATH ~/src/scripts/start.sh < /dev/null > /dev/null 2> path.err" || status=$?
grep -q 'not on your PATH' "$home/sets/path.err" && fail "a PATH note though ~/.local/bin is on PATH"

echo "== start.sh with PREFIX=/usr/local, no sudo"
if command -v sudo >/dev/null; then
  echo "(sudo is installed: it cannot ask without a terminal, and refuses)"
fi
status=0
as_user "cd ~/sets && PREFIX=/usr/local ~/src/scripts/start.sh < /dev/null > /dev/null 2> prefix.err" || status=$?
[[ $status == 1 ]] || fail "PREFIX=/usr/local without sudo ended with status $status, not 1"
grep -q 'installing torgen and nivor' "$home/sets/prefix.err" && grep -q 'into /usr/local, which only root may write to' "$home/sets/prefix.err" \
  || fail "no word of what is installed where"
grep -q 'As root, run:' "$home/sets/prefix.err" || fail "no line to run as root"
grep -qE "^  cmake --install .*/build/release --prefix /usr/local --strip\$" "$home/sets/prefix.err" \
  || fail "not the exact cmake --install line"
grep -q 'command not found' "$home/sets/prefix.err" && fail "a command not found"
cat "$home/sets/prefix.err"

echo "== setup-debian.sh with a package missing, no sudo"
stub=$home/stub
mkdir -p "$stub"
printf '#!/bin/sh\n# Every package is missing.\nexit 1\n' > "$stub/dpkg-query"
chmod 755 "$stub/dpkg-query"
chown -R "$user:" "$stub"
status=0
STUB=$stub as_user "~/src/scripts/setup-debian.sh > /dev/null 2> ~/setup.err" || status=$?
[[ $status == 1 ]] || fail "setup-debian.sh without sudo ended with status $status, not 1"
grep -q 'installing the Debian packages needed to build torgen' "$home/setup.err" || fail "no word of what and why"
grep -qx '  apt-get update && apt-get install -y --no-install-recommends g++ cmake ninja-build pkg-config' "$home/setup.err" \
  || fail "not the exact apt-get line"
grep -q 'command not found' "$home/setup.err" && fail "a command not found"
cat "$home/setup.err"

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "start.sh checks passed"
