#!/usr/bin/env bash
# Builds Qt 5.15 for Windows (mingw-w64, posix threads; 32-bit i686 by default, x86_64 with
# the argument x86_64) from Debian 12's own qtbase source package: QtCore, QtGui, QtWidgets, QtTest and the windows platform plug-in,
# as shared libraries; FreeType too, for the offscreen platform the widget tests use. Built once into a cache folder outside the clone, keyed by Qt's
# Debian version, the target and the options; a second run builds nothing.
#   ZELNO_CACHE_DIR   the cache folder (default: ~/.cache/zelno-flasher)
# Usage: scripts/build-qt-windows.sh [i686|x86_64]
# Prints the Qt prefix as its last line. Expects the packages of scripts/deps.sh windows.
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-i686}" in
  i686|x86_64) target="${1:-i686}-w64-mingw32" ;;
  *) echo "build-qt-windows.sh: i686 or x86_64, not $1" >&2; exit 2 ;;
esac
cache="${ZELNO_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/zelno-flasher}"
# Only what the program and its tests use. Debian's tarball lacks src/3rdparty/wintab, so
# no tablet events.
options=(-opensource -confirm-license -release -shared -silent
         -platform linux-g++ -xplatform win32-g++ -device-option CROSS_COMPILE=$target-
         -nomake examples -nomake tests
         -no-opengl -no-dbus -no-icu -no-vulkan -no-direct2d -qt-freetype -no-fontconfig
         -qt-zlib -qt-libpng -no-libjpeg -qt-pcre -qt-harfbuzz
         -no-feature-sql -no-feature-network -no-feature-xml -no-feature-concurrent
         -no-feature-printer -no-feature-tabletevent)

# The source lines are made from the machine's own deb entries of this Debian release (their
# URIs, suites, components and keys), so a mirror or a proxy serves the source as it serves
# the binaries; no package host is written here.
deb_src_from_deb_entries() {
  local codename
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
  # deb822 stanzas: a copy of each enabled "Types: deb" stanza of the release, typed deb-src.
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v RS= -v ORS='\n\n' -v rel="$codename" '
      /(^|\n)Types:[^\n]*(^| )deb( |\n|$)/ && !/(^|\n)Enabled: *no/ && $0 ~ ("(^|\n)Suites:[^\n]*" rel) {
        out = ""
        n = split($0, lines, "\n")
        for (i = 1; i <= n; i++) {
          if (lines[i] ~ /^#/) continue
          if (lines[i] ~ /^Types:/) lines[i] = "Types: deb-src"
          out = out lines[i] "\n"
        }
        print out
      }' "$f"
  done > "$1.sources"
  # One-line entries: each "deb" line of the release as a "deb-src" line.
  local lists=()
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do [ -f "$f" ] && lists+=("$f"); done
  [ ${#lists[@]} -gt 0 ] || { : > "$1.list"; return 0; }
  sed -n "s/^[[:space:]]*deb[[:space:]]\(.*[[:space:]]$codename[-[:alnum:]]*[[:space:]].*\)/deb-src \1/p" "${lists[@]}" > "$1.list"
}
ensure_deb_src() {
  if [ -z "$(apt-cache showsrc qtbase-opensource-src 2>/dev/null)" ]; then
    local as_root=() scratch
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    scratch="$(mktemp -d)"
    deb_src_from_deb_entries "$scratch/zelno-deb-src"
    if [ ! -s "$scratch/zelno-deb-src.sources" ] && [ ! -s "$scratch/zelno-deb-src.list" ]; then
      echo "No deb entry for this Debian release in /etc/apt: add a deb-src line for qtbase-opensource-src" >&2
      exit 1
    fi
    for ext in sources list; do
      if [ -s "$scratch/zelno-deb-src.$ext" ]; then
        "${as_root[@]}" cp "$scratch/zelno-deb-src.$ext" "/etc/apt/sources.list.d/zelno-deb-src.$ext"
      fi
    done
    rm -rf "$scratch"
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  fi
}
ensure_deb_src
version="$(apt-cache showsrc qtbase-opensource-src | sed -n 's/^Version: //p' | sort -V | tail -n 1)"
[ -n "$version" ] || { echo "No qtbase-opensource-src in the package lists" >&2; exit 1; }
key="$(printf '%s\n' "$version" "$target" "$(${target}-g++-posix -dumpversion)" "${options[@]}" | sha256sum | cut -c1-12)"
prefix="$cache/qt-${version%%+*}-$target-$key"
# Two runs at once (two clones, say) wait for each other instead of building into one folder.
mkdir -p "$cache"
exec 9>"$cache/.qt-$key.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

work="$cache/work-$key"
rm -rf "$work" "$prefix"
mkdir -p "$work"
echo "Building Qt $version for $target into $prefix (about 20 minutes on 2 cores)" >&2
(cd "$work" && apt-get source --download-only "qtbase-opensource-src=$version" >/dev/null 2>&1)
dsc="$(ls "$work"/qtbase-opensource-src_*.dsc | head -n 1)"
(cd "$work" && dpkg-source -x "$dsc" src >/dev/null)
# The posix-thread compilers under the plain names the win32-g++ spec calls.
mkdir -p "$work/tools"
for tool in gcc g++; do ln -sf "$(command -v $target-$tool-posix)" "$work/tools/$target-$tool"; done
export PATH="$work/tools:$PATH"
mkdir -p "$work/build"
(cd "$work/build" && ../src/configure -prefix "$prefix" "${options[@]}" >"$work/configure.log" 2>&1) || {
  tail -n 40 "$work/configure.log" >&2; exit 1; }
make -C "$work/build" -j"$(nproc)" -s >"$work/make.log" 2>&1 || { tail -n 60 "$work/make.log" >&2; exit 1; }
make -C "$work/build" install -s >"$work/install.log" 2>&1 || { tail -n 40 "$work/install.log" >&2; exit 1; }
cp "$work"/src/LICENSE.* "$prefix/"
cp "$work"/*.dsc "$prefix/"
rm -rf "$work"
touch "$prefix/.complete"
echo "$prefix"
