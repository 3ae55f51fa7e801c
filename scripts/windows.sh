#!/usr/bin/env bash
# The 32-bit Windows leg, on its own: installs what it needs, builds Qt 5.15 for 32-bit
# Windows from Debian's source if the cache lacks it (scripts/build-qt-windows.sh), builds
# every target with mingw-w64 (the window, zelno, the simulated board's Zelno.dll and every
# test program), runs every test under Wine, packs build-windows/zelno-flasher-<version>-win32.zip,
# and checks the zip unpacked into an empty folder: the command line's round trip against
# the Linux build's CRC-32, the port lock, serial numbers and the board log, Ctrl-C, a
# 64-bit Zelno.dll, and the window (a screenshot in build-windows/windows.png).
#   ZELNO_CACHE_DIR   where Qt and the Wine prefix are kept (default ~/.cache/zelno-flasher)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
scripts/deps.sh test windows
# Wine's programs and the window need an X display; a virtual one when there is none.
if [ -z "${DISPLAY:-}" ]; then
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
# The test programs run under Wine as soon as they are built (CTest lists their tests).
mkdir -p "$build/bin"
deploy "$build/bin" test

# ---- build ----
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake -DZELNO_WINDOWS_QT="$qt" \
      -DCMAKE_PREFIX_PATH="$qt" -DZELNO_QT=5 -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DZELNO_BENCH=OFF \
      -DZELNO_GTEST_SOURCE=/usr/src/googletest -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run.sh" >/dev/null
cmake --build "$build" -j"$jobs"
# The 64-bit simulated board: only to show what the 32-bit program says of it.
cmake -S . -B "$build/x64-dll" -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake -DZELNO_SIM_ONLY=ON \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/x64-dll" -j"$jobs" --target Zelno
scripts/check-dll-exports.sh "$build"
step "build"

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
for f in LICENSE.LGPLv3 LICENSE.GPLv2 LICENSE.GPLv3 LICENSE.GPL3-EXCEPT; do
  [ -f "$qt/$f" ] && sed 's/$/\r/' "$qt/$f" >"$stage/licenses/Qt/$f.txt"
done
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
$name/licenses/Qt/LICENSE.GPL3-EXCEPT.txt
$name/licenses/Qt/LICENSE.GPLv2.txt
$name/licenses/Qt/LICENSE.GPLv3.txt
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
