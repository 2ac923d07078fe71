#!/usr/bin/env bash
# The Debian package as a user gets it: built by packaging/build-deb.sh, accepted by
# lintian without errors, unpacked into a scratch root with `dpkg -x`, and the
# torgen in it run through scripted sets, down to the exact bytes of the set file
# and the hand-off to a stand-in quiz program, then through the NIVOR.EXE link to
# the package's own nivor, which plays, checks and lists the set; both manual pages
# render cleanly, in UTF-8 and in the POSIX locale, and name the installed nivor.
#
#   tests/package/package_test.sh WORK_DIR
#
# Exits 77 (skipped) when a Debian packaging tool is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mkdir -p "$1" && cd "$1" && pwd)

for tool in dpkg-deb dpkg-shlibdeps dpkg-buildflags lintian man; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is missing (scripts/setup-debian.sh --tests installs it)"
    exit 77
  fi
done

failures=0
# Reports a failed check and goes on with the next.
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

echo "== build"
deb=$("$here/packaging/build-deb.sh" "$work/build" | tail -n 1)
echo "$deb ($(stat -c %s "$deb") bytes)"

echo "== lintian"
status=0
lintian --info --display-experimental --pedantic --fail-on error "$deb" > "$work/lintian.txt" 2>&1 || status=$?
grep -v '^running with root privileges' "$work/lintian.txt" || true
[[ $status == 0 ]] || fail "lintian reports errors"

echo "== control"
[[ $(dpkg-deb -f "$deb" Package) == torgen ]] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libstdc++6; do
  [[ $depends == *"$lib "* ]] || fail "Depends lacks $lib (the shared-library scan)"
done

echo "== files"
root=$work/root
rm -rf "$root" && mkdir -p "$root"
dpkg -x "$deb" "$root"
doc=$root/usr/share/doc/torgen
for f in usr/bin/torgen usr/bin/nivor usr/share/man/man1/torgen.1.gz usr/share/man/man1/nivor.1.gz \
         usr/share/doc/torgen/copyright \
         usr/share/doc/torgen/changelog.Debian.gz usr/share/doc/torgen/README.md \
         usr/share/doc/torgen/docs/keys.md usr/share/doc/torgen/docs/files.md; do
  [[ -f $root/$f ]] || fail "$f is not in the package"
done
for program in torgen nivor; do
  [[ $(stat -c %a "$root/usr/bin/$program") == 755 ]] || fail "usr/bin/$program is not mode 755"
done
# Every picture the README shows is in the package, beside it.
for picture in $(grep -o 'docs/screenshots/[^)]*\.png' "$here/README.md"); do
  [[ -s $doc/$picture ]] || fail "$picture, which the README shows, is not in the package"
done
grep -q '^Files: screen/font8x8_data.inc$' "$doc/copyright" && grep -q '^License: CC-BY-SA-4.0$' "$doc/copyright" \
  || fail "copyright lacks the font and its licence"

echo "== scripted sets"
run=$work/run
rm -rf "$run" && mkdir -p "$run"
cd "$run"
# The README's example: one question, then the input ends at the disk prompt.
status=0
printf 'QUIZ\rWHO BUILT THE ARK?\r\rNOAH, MOSES OR ADAM\rnoah\rGEN 6:14\rY\rN\rN\r' \
  | "$root/usr/bin/torgen" > session.log || status=$?
[[ $status == 0 ]] || fail "the scripted set ended with status $status, not 0"
grep -q 'WHAT IS THE NAME FOR THIS QUESTION SET' session.log || fail "session.log lacks the naming prompt"

# A second set in the same file, then a key at the disk prompt starts NIVOR.EXE,
# which gets the arguments and the rest of standard input, and whose status is
# torgen's.
cat > NIVOR.EXE <<'EOF'
#!/bin/sh
# Stand-in quiz program: records what it was given.
printf '%s|' "$@" > args
cat > rest
exit 3
EOF
chmod 755 NIVOR.EXE
status=0
printf 'quiz\rSAY, WHO WAS FIRST?\rSECOND LINE\r\rabel\rGEN 4:2\ry\rn\rn\rkREST' \
  | "$root/usr/bin/torgen" one 'two words' > handoff.log || status=$?
[[ $status == 3 ]] || fail "the hand-off ended with status $status, not the quiz program's 3"
[[ -f args && $(<args) == 'one|two words|' ]] || fail "the quiz program got other arguments: $(cat args 2>/dev/null)"
[[ -f rest && $(<rest) == REST ]] || fail "the quiz program got other input: $(cat rest 2>/dev/null)"

printf '"WHO BUILT THE ARK?","","NOAH, MOSES OR ADAM","NOAH","GEN 6:14"\r\n"SAY, WHO WAS FIRST?","SECOND LINE","","ABEL","GEN 4:2"\r\n' > expected.DAT
if ! cmp -s expected.DAT QUIZ.DAT; then
  fail "QUIZ.DAT differs from the two records"
  od -c QUIZ.DAT | head -20
fi

echo "== the quiz program"
# In a set directory NIVOR.EXE is a link to nivor: torgen hands over to it, and a
# scripted round of the set just written is played (torgen passes no arguments,
# so nivor lists the sets and the first line of the rest of the input picks one).
rm NIVOR.EXE
ln -s "$root/usr/bin/nivor" NIVOR.EXE
status=0
printf 'QUIZ\rWHO WAS THIRD?\r\r\rseth\rGEN 4:25\rY\rN\rN\rkQUIZ\nnoah\nabel\nx\nq\n' \
  | "$root/usr/bin/torgen" > quiz.log || status=$?
[[ $status == 0 ]] || fail "torgen and nivor ended with status $status, not 0"
grep -q 'END OF THE ROUND: QUIZ.DAT: 2 OF 3 RIGHT (67%)' quiz.log || fail "quiz.log lacks the score of the round"
[[ $("$root/usr/bin/nivor" --check QUIZ) == 'QUIZ.DAT: 3 records read, 0 lines skipped' ]] || fail "nivor --check"
[[ $("$root/usr/bin/nivor" --list quiz | head -n 1) == '1. WHO BUILT THE ARK?' ]] || fail "nivor --list"
[[ $("$root/usr/bin/nivor" --version) == "nivor (torgen) $(dpkg-deb -f "$deb" Version | sed 's/-[^-]*$//')" ]] \
  || fail "nivor --version"

echo "== manual pages"
# Renders the manual page PROGRAM.1.gz; checks it for warnings and for its sections.
check_page() {
  local program=$1 name_line=$2
  shift 2
  LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$root/usr/share/man/man1/$program.1.gz" \
    > "$program.txt" 2> "$program.err" || fail "man -l $program failed"
  if [[ -s $program.err ]]; then
    fail "man -l $program warns:"
    cat "$program.err"
  fi
  # In the POSIX locale (su - sets no LANG) man writes ASCII: every glyph the page
  # uses must have a form there.
  LANG= LC_ALL=C MANROFFSEQ='' MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$program.1.gz" \
    > /dev/null 2> "$program.ascii.err" || fail "man -l $program failed in the POSIX locale"
  if [[ -s $program.ascii.err ]]; then
    fail "man -l $program warns in the POSIX locale:"
    cat "$program.ascii.err"
  fi
  for heading in "$@"; do
    grep -q "^$heading\$" "$program.txt" || fail "the manual page $program(1) lacks the section $heading"
  done
  grep -q "^ *$name_line\$" "$program.txt" || fail "the NAME line of $program(1)"
  grep -q "ln -s /usr/bin/nivor NIVOR.EXE" "$program.txt" || fail "$program(1) does not show the NIVOR.EXE link to the installed nivor"
  [[ $(tail -n 1 "$program.txt") =~ ^torgen\ $version\  ]] \
    || fail "the footer of $program(1) lacks \"torgen $version\": $(tail -n 1 "$program.txt")"
}
version=$(sed -n '1s/^torgen (\([0-9.]*\)-.*/\1/p' "$here/packaging/changelog")
check_page torgen 'torgen - write question sets for the scripture quiz program NIVOR' \
  NAME SYNOPSIS DESCRIPTION KEYS FILES SCRIPTING 'COMMON TASKS' 'EXIT STATUS' ENVIRONMENT LIMITS 'SEE ALSO'
check_page nivor 'nivor - play, check and list the question sets written by torgen' \
  NAME SYNOPSIS DESCRIPTION OPTIONS SCRIPTING FILES 'EXIT STATUS' 'SEE ALSO'

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package checks passed"
