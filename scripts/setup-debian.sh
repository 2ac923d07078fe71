#!/usr/bin/env bash
# Installs what building torgen needs on Debian 12; with --tests also what the tests
# and benchmarks need; with --screenshots also what scripts/screenshots.sh needs. Uses
# sudo when not run as root. Installs only what is missing.
set -euo pipefail

packages=(g++ cmake ninja-build pkg-config)
# The screenshots are taken by the tests on real terminals: --screenshots needs all
# that --tests does.
tests_too=false
[[ "${1:-}" == "--tests" || "${1:-}" == "--screenshots" ]] && tests_too=true
if $tests_too; then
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
  # faketime: nivor's study tests run it on days fixed from outside (libfaketime
  # preloaded), never through a clock hook inside nivor.
  packages+=(faketime)
  # zlib1g-dev: zlib's inflate, to read back the compressed kitty image uploads in the
  # tests (torgen compresses them with its own encoder).
  packages+=(zlib1g-dev)
  # strace: the benchmarks count torgen's system calls per typed key and its empty
  # polls while it waits for a key.
  packages+=(strace)
  # The tests on real terminals: xvfb, a display server without a screen; xterm and
  # kitty, the terminals (libgl1-mesa-dri: mesa's software OpenGL, llvmpipe, that
  # kitty draws with there); xfonts-base (xterm's 10x20 bitmap font) and
  # fonts-dejavu-core (kitty's DejaVu Sans Mono), fonts of a fixed cell size;
  # libx11-dev and libxtst-dev: the tests capture windows and type real keys.
  packages+=(xvfb xterm kitty libgl1-mesa-dri xfonts-base fonts-dejavu-core libx11-dev libxtst-dev)
  # The other terminals a Debian user may have, each tried by the same tests: konsole
  # (KDE's terminal; with --no-install-recommends about 130 packages of Qt and KDE
  # Frameworks, the largest part of this list), mlterm, xfce4-terminal (VTE, the
  # engine of GNOME Terminal), alacritty, and tmux and screen (run inside xterm).
  packages+=(konsole mlterm xfce4-terminal alacritty tmux screen)
  # foot is a Wayland terminal: sway on wlroots' headless backend is its display
  # server, grim captures it (screencopy) and wtype types real keys into it (virtual
  # keyboard); weston's headless backend offers neither a seat nor a virtual keyboard,
  # and cage no virtual keyboard.
  packages+=(foot sway grim wtype)
  # x11-utils: luit, with which xterm runs a program in ISO 8859-1 (the test of a
  # terminal that is not UTF-8).
  packages+=(x11-utils)
  # locales: localedef, which makes the Latin-1 locale en_US.ISO-8859-1 (below) that
  # the tests on real terminals are also run from.
  packages+=(locales)
fi
if [[ "${1:-}" == "--screenshots" ]]; then
  # imagemagick: the captures become the PNG files of the documentation.
  packages+=(imagemagick)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# --- Installing what is missing, saying what and why first --------------------------
# As root apt-get runs at once; otherwise through sudo, after this script has said
# what it installs and why, with a sudo prompt that says so too. Without sudo (or when
# sudo refuses) it prints the line to run as root and exits 1.
if ((${#missing[@]})); then
  case "${1:-}" in
    --tests) purpose="to build torgen and run its tests" ;;
    --screenshots) purpose="to build torgen, run its tests and take the screenshots" ;;
    *) purpose="to build torgen (the C++ compiler, CMake, Ninja and pkg-config)" ;;
  esac
  echo "setup-debian.sh: installing the Debian packages needed $purpose:" >&2
  echo "  ${missing[*]}" >&2
  root_line="apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
  if [[ $(id -u) -eq 0 ]]; then
    as_root=(env DEBIAN_FRONTEND=noninteractive)
  elif command -v sudo >/dev/null; then
    echo "setup-debian.sh: apt-get must run as root; sudo asks for your password for that." >&2
    as_root=(sudo -p "[sudo] password for %u, to install the packages above: " DEBIAN_FRONTEND=noninteractive)
  else
    echo "setup-debian.sh: apt-get must run as root, and sudo is not installed. As root, run:" >&2
    echo "  $root_line" >&2
    exit 1
  fi
  if ! { "${as_root[@]}" apt-get update -qq &&
         "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; }; then
    echo "setup-debian.sh: the packages could not be installed. As root, run:" >&2
    echo "  $root_line" >&2
    exit 1
  fi
fi

# --- The Latin-1 locale of the tests -------------------------------------------------
# The tests on real terminals are also run from en_US.ISO-8859-1; they skip that case
# when it is missing, so a user who cannot become root goes on without it.
if $tests_too && ! locale -a 2>/dev/null | grep -qix 'en_US.iso88591'; then
  make_locale=(localedef -i en_US -f ISO-8859-1 en_US.ISO-8859-1)
  if [[ $(id -u) -eq 0 ]]; then
    "${make_locale[@]}" || echo "setup-debian.sh: no locale en_US.ISO-8859-1; its tests are skipped." >&2
  elif command -v sudo >/dev/null; then
    echo "setup-debian.sh: making the locale en_US.ISO-8859-1 for the tests; sudo asks for your password." >&2
    sudo -p "[sudo] password for %u, to make the locale: " "${make_locale[@]}" ||
      echo "setup-debian.sh: no locale en_US.ISO-8859-1; its tests are skipped." >&2
  else
    echo "setup-debian.sh: no locale en_US.ISO-8859-1 (as root: ${make_locale[*]}); its tests are skipped." >&2
  fi
fi
