#!/usr/bin/env bash
# Builds the Debian package of torgen as Debian's own tools would: a Release build of
# torgen alone (no tests, no benchmarks) with the compiler and linker flags of
# dpkg-buildflags, all hardening on, then `cpack -G DEB`. Prints the path of the
# .deb on standard output; everything else goes to standard error.
#
#   packaging/build-deb.sh [BUILD_DIR]      (default: build/deb in the clone)
#
# CMAKE, CPACK, CMAKE_GENERATOR, CXX and JOBS may name other tools and a job count.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/deb}
cmake=${CMAKE:-cmake}
cpack=${CPACK:-cpack}

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# CMake reads CXXFLAGS and LDFLAGS when it first configures a build directory;
# the preprocessor flags (_FORTIFY_SOURCE) go with the compiler's.
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  "$cmake" -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release \
           -DTORGEN_TESTS=OFF -DTORGEN_BENCH=OFF >&2
"$cmake" --build "$build" -j "${JOBS:-$(nproc)}" >&2
rm -f "$build"/torgen_*.deb
(cd "$build" && "$cpack" -G DEB >&2)
ls "$build"/torgen_*.deb
