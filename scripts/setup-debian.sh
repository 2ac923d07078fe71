#!/usr/bin/env bash
# Installs what building torgen needs on Debian 12; with --tests also what the tests
# and benchmarks need. Uses sudo when not run as root. Installs only what is missing.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config)
if [[ "${1:-}" == "--tests" ]]; then
  # googletest: the test framework; libvterm-dev: a real terminal emulator to read the
  # screen back; fonts-pc and libfreetype-dev: the check that the committed 8 x 8 font
  # matches the font; console-data: the code page 437 table the tests compare with;
  # util-linux: unshare, setpriv and mount for the file-system fault tests;
  # libbenchmark-dev, whiptail, dialog: the benchmarks and what they compare with.
  packages+=(libgtest-dev libgmock-dev googletest libvterm-dev libfreetype-dev fonts-pc
             console-data util-linux mount libbenchmark-dev whiptail dialog)
  # dpkg-dev, lintian, man-db: the package test (dpkg-shlibdeps and dpkg-buildflags
  # for the .deb, lintian to check it, man to render its manual page).
  packages+=(dpkg-dev lintian man-db)
  # zlib1g-dev: zlib's inflate, to read back the compressed kitty image uploads in the
  # tests (torgen compresses them with its own encoder).
  packages+=(zlib1g-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  as_root=(env DEBIAN_FRONTEND=noninteractive)
  [[ $(id -u) -ne 0 ]] && as_root=(sudo DEBIAN_FRONTEND=noninteractive)
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
