#!/usr/bin/env bash
# Installs the Debian 12 packages the flasher needs to build, run and test.
# Usage: scripts/deps.sh run|test [cross] [windows] [wine]
# cross: also Qt 5.15, the i386 cross compiler with Qt 5 and GoogleTest for i386 (after
# adding the i386 architecture), qemu-i386, and mingw-w64 for 32-bit Windows.
# windows: mingw-w64 (32- and 64-bit), GoogleTest's source, and what building Qt from
# Debian's source needs, and NSIS for the installer. wine: Wine for 32- and 64-bit programs,
# zip, and ImageMagick for the window's screenshot.
# Run as a normal user it asks sudo to install; as root (a fresh machine has no sudo) it
# calls apt-get itself.
set -euo pipefail
# fonts-liberation2: the window asks for Arial, and Liberation Sans has its metrics.
packages=(cmake make g++ qt6-base-dev libgl1-mesa-dev libxkbcommon-dev fonts-liberation2)
# ccache: a second build (or a fresh clone's) compiles only what changed (scripts/ccache.sh).
packages+=(ccache)
# help2man: the manual pages are made from the programs' --help at build time.
packages+=(help2man)
if [ "${1:-run}" = test ]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev clang-14 libclang-rt-14-dev)
  # The install checks: metainfo and desktop entry validators, dpkg-shlibdeps for the .deb.
  packages+=(appstream desktop-file-utils dpkg-dev)
  # srecord: srec_cat writes the S-record files other tools make; lintian checks the .deb;
  # man-db: the install check reads the manual pages with man.
  packages+=(srecord lintian man-db)
fi
if [ -z "${DISPLAY:-}" ] || [ "${1:-run}" = test ]; then
  packages+=(xvfb xauth)
fi
# Without a display, run.sh tells how to see the window: ImageMagick's import takes the shot.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${1:-run}" = run ]; then
  packages+=(imagemagick)
fi
cross=0
for extra in "${@:2}"; do
  case "$extra" in
    cross)
      cross=1
      packages+=(qtbase5-dev qtbase5-dev-tools crossbuild-essential-i386 qtbase5-dev:i386 libgtest-dev:i386
                 qemu-user g++-mingw-w64-i686 binutils-mingw-w64-i686) ;;
    windows)
      packages+=(g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64
                 libgtest-dev dpkg-dev make perl python3 nsis) ;;
    wine)
      cross=1
      packages+=(wine wine32:i386 wine64 zip unzip xvfb xauth imagemagick fonts-liberation2) ;;
    *) echo "deps.sh: unknown word $extra" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then
    as_root=()
  elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
  else
    echo "Not root and no sudo: as root, run: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  # The i386 packages need their architecture known to dpkg before the package lists are read.
  if [ $cross = 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${as_root[@]}" dpkg --add-architecture i386
  fi
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
