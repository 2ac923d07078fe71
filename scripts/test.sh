#!/usr/bin/env bash
# Installs what the tests need, builds torgen twice (plain, and with AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs every test in both builds; the plain
# build's tests include the Debian package, built and run from a scratch root.
# Works from any directory, for any user and in any locale: the builds are in the
# clone's build/. The run leaves nothing behind, also when a test fails or the run
# is interrupted: its temporary files are in a directory of its own ($TMPDIR while
# it runs), and every process started under it is ended at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup-debian.sh" --tests

# Every process of the run carries this mark in its environment, also those that
# leave its process group and session (a terminal multiplexer's server).
export TORGEN_TEST_RUN="$$-$RANDOM"
run_dir=$(mktemp -d "${TMPDIR:-/tmp}/torgen-test.XXXXXX")
# Tests that run a tool as another user (nobody) reach their own directories in it.
chmod 755 "$run_dir"
export TMPDIR=$run_dir

# The processes of this user (of any user for root: tests run programs as nobody),
# but this script, marked with this run's mark.
marked_processes() {
  local entry p
  for entry in /proc/[0-9]*; do
    p=${entry#/proc/}
    [[ $p == "$$" || $p == "$BASHPID" ]] && continue
    [[ $EUID -ne 0 && ! -O $entry ]] && continue
    if { tr '\0' '\n' < "$entry/environ"; } 2>/dev/null | grep -qx "TORGEN_TEST_RUN=$TORGEN_TEST_RUN"; then
      echo "$p"
    fi
  done
}

# Ends what the run left: SIGTERM, up to 2 s to end, then SIGKILL; then the run's
# temporary directory.
clean_up() {
  # Nothing here may change the run's exit status.
  set +e
  local pids tries=0
  pids=$(marked_processes)
  if [[ -n $pids ]]; then
    # shellcheck disable=SC2086 # one process id a word
    kill -TERM $pids 2>/dev/null || true
    while [[ -n $(marked_processes) && $tries -lt 20 ]]; do
      sleep 0.1
      tries=$((tries + 1))
    done
    pids=$(marked_processes)
    # shellcheck disable=SC2086
    [[ -z $pids ]] || kill -KILL $pids 2>/dev/null || true
  fi
  # A test may leave a directory its user may not write (0555).
  chmod -R u+rwx "$run_dir" 2>/dev/null
  rm -rf "$run_dir"
  [[ ! -e $run_dir ]] || echo "test.sh: $run_dir could not be removed" >&2
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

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
