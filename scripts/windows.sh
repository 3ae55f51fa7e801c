#!/usr/bin/env bash
# The 32-bit Windows leg, on its own: installs what it needs, builds Qt 5.15 for 32-bit
# Windows from Debian's source if the cache lacks it (scripts/build-qt-windows.sh), builds
# every target with mingw-w64 (the window, zelno, the simulated board's Zelno.dll and every
# test program, no compiler warning) and checks the Zelno.dll's exports.
# With "run" it goes on under Wine: every test program, the zip
# build-windows/zelno-flasher-<version>-win32.zip, and the zip unpacked into an empty folder
# (scripts/windows-check.sh). That needs a machine that runs 32-bit x86 programs, which
# this one's kernel does not (see README, "Windows: the 32-bit zip").
#   ZELNO_CACHE_DIR   where Qt and the Wine prefix are kept (default ~/.cache/zelno-flasher)
# Usage: scripts/windows.sh [build|run]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
mode="${1:-build}"
case "$mode" in build|run) ;; *) echo "windows.sh: build or run, not $mode" >&2; exit 2 ;; esac
if [ "$mode" = run ]; then scripts/deps.sh test windows wine; else scripts/deps.sh test windows; fi
# Wine's programs and the window need an X display; a virtual one when there is none.
if [ "$mode" = run ] && [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
jobs="$(nproc)"
build=build-windows
cache="${ZELNO_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/zelno-flasher}"
leg_start=$SECONDS
step() {
  echo "-- $1: $((SECONDS - leg_start)) s"
  leg_start=$SECONDS
}

qt="$(scripts/build-qt-windows.sh | tail -n 1)"
step "Qt 5.15 for 32-bit Windows ($qt)"

# ---- what windeployqt would put beside the programs, and the compiler's runtime ----
runtime_dlls=(libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll)
runtime_file() { i686-w64-mingw32-g++-posix -print-file-name="$1"; }
# deploy <folder> [test]: Qt and the runtime into a program folder; "test" adds what only
# the test programs use.
deploy() {
  local dir="$1"
  mkdir -p "$dir/platforms" "$dir/styles"
  cp "$qt"/bin/Qt5Core.dll "$qt"/bin/Qt5Gui.dll "$qt"/bin/Qt5Widgets.dll "$dir/"
  cp "$qt/plugins/platforms/qwindows.dll" "$dir/platforms/"
  cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$dir/styles/"
  for dll in "${runtime_dlls[@]}"; do cp "$(runtime_file "$dll")" "$dir/"; done
  if [ "${2:-}" = test ]; then
    cp "$qt/bin/Qt5Test.dll" "$dir/"
    cp "$qt/plugins/platforms/qoffscreen.dll" "$qt/plugins/platforms/qminimal.dll" "$dir/platforms/"
  fi
}
mkdir -p "$build/bin"
deploy "$build/bin" test

# ---- build ----
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake -DZELNO_WINDOWS_QT="$qt" \
      -DCMAKE_PREFIX_PATH="$qt" -DZELNO_QT=5 -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DZELNO_BENCH=OFF \
      -DZELNO_GTEST_SOURCE=/usr/src/googletest -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run.sh" \
      -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST >/dev/null
# Any warning of the compiler or the linker fails the leg.
cmake --build "$build" -j"$jobs" 2>&1 | tee "$build/build.log"
if grep -Ei "warning|has different size" "$build/build.log" >&2; then
  echo "The Windows build has warnings" >&2
  exit 1
fi
# The 64-bit simulated board: only to show what the 32-bit program says of it.
cmake -S . -B "$build/x64-dll" -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake -DZELNO_SIM_ONLY=ON \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/x64-dll" -j"$jobs" --target Zelno
scripts/check-dll-exports.sh "$build"
step "build"

if [ "$mode" = build ]; then
  echo "Windows leg (build): every target built for 32-bit Windows"
  exit 0
fi

# ---- the Wine prefix: 32-bit, no crash debugger (a crash must not exit 0) ----
export WINEPREFIX="$cache/wine-win32"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/.zelno-ready" ]; then
  rm -rf "$WINEPREFIX"
  WINEARCH=win32 wineboot -i >/dev/null 2>&1
  wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f >/dev/null 2>&1 || true
  wineserver -w
  touch "$WINEPREFIX/.zelno-ready"
fi
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

# ---- every test program under Wine ----
# The offscreen platform finds no fonts of Windows: it reads the folder given here.
export QT_QPA_FONTDIR="Z:/usr/share/fonts/truetype/liberation2"
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 900
step "tests under Wine"

# ---- the zip ----
version="$(sed -n 's/^project(ZelnoFlasher VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
name="zelno-flasher-$version-win32"
stage="$build/zip/$name"
rm -rf "$build/zip" "$build/$name.zip"
mkdir -p "$stage/simulated-board" "$stage/licenses/Qt"
cp "$build/bin/zelno-flasher.exe" "$build/bin/zelno.exe" "$stage/"
deploy "$stage"
cp "$build/bin/Zelno.dll" "$stage/simulated-board/Zelno.dll"
# Windows' own line ends for the texts a user opens in Notepad.
sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
sed 's/$/\r/' packaging/README-Windows.txt >"$stage/README-Windows.txt"
# Qt's own licence texts, and the GPL that the LGPL builds on (Debian's copy).
for f in LICENSE.LGPLv3 LICENSE.GPL3-EXCEPT; do
  sed 's/$/\r/' "$qt/$f" >"$stage/licenses/Qt/$f.txt"
done
sed 's/$/\r/' /usr/share/common-licenses/GPL-3 >"$stage/licenses/Qt/GPL-3.txt"
qt_dsc="$(basename "$(ls "$qt"/*.dsc | head -n 1)")"
sed -e "s/@QT_SOURCE@/${qt_dsc%.dsc}/" -e 's/$/\r/' packaging/Qt-SOURCE.txt >"$stage/licenses/Qt/SOURCE.txt"
(cd "$build/zip" && zip -qr -X "../$name.zip" "$name")
step "zip"

# ---- the zip's file list ----
expected="$name/
$name/LICENSE.txt
$name/Qt5Core.dll
$name/Qt5Gui.dll
$name/Qt5Widgets.dll
$name/README-Windows.txt
$name/libgcc_s_dw2-1.dll
$name/libstdc++-6.dll
$name/libwinpthread-1.dll
$name/licenses/
$name/licenses/Qt/
$name/licenses/Qt/GPL-3.txt
$name/licenses/Qt/LICENSE.GPL3-EXCEPT.txt
$name/licenses/Qt/LICENSE.LGPLv3.txt
$name/licenses/Qt/SOURCE.txt
$name/platforms/
$name/platforms/qwindows.dll
$name/simulated-board/
$name/simulated-board/Zelno.dll
$name/styles/
$name/styles/qwindowsvistastyle.dll
$name/zelno-flasher.exe
$name/zelno.exe"
listed="$(unzip -Z1 "$build/$name.zip" | sort)"
if [ "$listed" != "$(sort <<<"$expected")" ]; then
  echo "The zip's files differ from the list:" >&2
  diff <(sort <<<"$expected") <(echo "$listed") >&2 || true
  exit 1
fi
echo "$build/$name.zip:"
unzip -l "$build/$name.zip" | sed 's/^/  /'

# ---- unpacked into an empty folder and run there ----
work="$(mktemp -d)"
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
unzip -q "$build/$name.zip" -d "$work"
# A reference zelno of this platform, for the CRC-32.
if [ ! -x build/bin/zelno ] || [ ! -f build/bin/libZelno.so ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$jobs" --target zelno Zelno
fi
scripts/windows-check.sh "$work/$name" build "$build/x64-dll/bin/Zelno.dll" "$build/windows.png"
step "the unpacked zip under Wine"
echo "Windows leg passed: $build/$name.zip"
