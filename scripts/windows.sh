#!/usr/bin/env bash
# The Windows leg, on its own: installs what it needs, builds Qt 5.15 for Windows from
# Debian's source if the cache lacks it (scripts/build-qt-windows.sh), builds every target
# for 32-bit Windows with mingw-w64 (the window, zelno, the simulated board's Zelno.dll and
# every test program, no compiler warning) and checks the Zelno.dll's exports.
# With "run" it goes on under Wine: every test program, the zip
# build-windows/zelno-flasher-<version>-win32.zip (file list, and every DLL its programs
# import is in it or is Windows' own), and the zip unpacked into an empty folder and run
# there (scripts/windows-check.sh).
# Where the machine runs no 32-bit x86 programs (so no 32-bit Wine), the run part takes a
# 64-bit build of the same source instead: its test programs, and its own zip
# (zelno-flasher-<version>-win64.zip, packed the same way) unpacked and run. It says so.
#   ZELNO_CACHE_DIR   where Qt, the Wine prefix and the compiler cache are kept
#                     (default ~/.cache/zelno-flasher)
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
jobs="${ZELNO_JOBS:-$(nproc)}"
cache="${ZELNO_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/zelno-flasher}"
source scripts/ccache.sh
leg_start=$SECONDS
step() {
  echo "-- $1: $((SECONDS - leg_start)) s"
  leg_start=$SECONDS
}

# ---- what windeployqt would put beside the programs, and the compiler's runtime ----
# runtime_dlls <arch>: the compiler's DLLs the programs import.
runtime_dlls() {
  case "$1" in
    i686) echo libgcc_s_dw2-1.dll libstdc++-6.dll libwinpthread-1.dll ;;
    x86_64) echo libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll ;;
  esac
}
# deploy <arch> <qt> <folder> [test]: Qt and the runtime into a program folder; "test" adds
# what only the test programs use.
deploy() {
  local arch="$1" qt="$2" dir="$3"
  mkdir -p "$dir/platforms" "$dir/styles"
  cp "$qt"/bin/Qt5Core.dll "$qt"/bin/Qt5Gui.dll "$qt"/bin/Qt5Widgets.dll "$dir/"
  cp "$qt/plugins/platforms/qwindows.dll" "$dir/platforms/"
  cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$dir/styles/"
  for dll in $(runtime_dlls "$arch"); do cp "$("$arch-w64-mingw32-g++-posix" -print-file-name="$dll")" "$dir/"; done
  if [ "${4:-}" = test ]; then
    cp "$qt/bin/Qt5Test.dll" "$dir/"
    cp "$qt/plugins/platforms/qoffscreen.dll" "$qt/plugins/platforms/qminimal.dll" "$dir/platforms/"
  fi
}
# build_tree <arch> <qt> <folder>: every target, the test programs with Qt beside them.
# Any warning of the compiler or the linker fails the leg.
build_tree() {
  local arch="$1" qt="$2" dir="$3"
  mkdir -p "$dir/bin"
  deploy "$arch" "$qt" "$dir/bin" test
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="cmake/$arch-w64-mingw32.cmake" -DZELNO_WINDOWS_QT="$qt" \
        -DCMAKE_PREFIX_PATH="$qt" -DZELNO_QT=5 -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DZELNO_BENCH=OFF \
        -DZELNO_GTEST_SOURCE=/usr/src/googletest -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run.sh" \
        -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST -DZELNO_UNDER_WINE=ON >/dev/null
  cmake --build "$dir" -j"$jobs" 2>&1 | tee "$dir/build.log"
  if grep -Ei "warning|has different size" "$dir/build.log" >&2; then
    echo "The Windows build ($arch) has warnings" >&2
    exit 1
  fi
}

# The 64-bit simulated board alone (no Qt): what the 32-bit program says of it.
build_x64_dll() {
  cmake -S . -B build-windows/x64-dll -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake -DZELNO_SIM_ONLY=ON \
        -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build-windows/x64-dll -j"$jobs" --target Zelno
}

qt32="$(scripts/build-qt-windows.sh i686 | tail -n 1)"
step "Qt 5.15 for 32-bit Windows ($qt32)"
build_tree i686 "$qt32" build-windows
scripts/check-dll-exports.sh build-windows
step "build for 32-bit Windows"

if [ "$mode" = build ]; then
  build_x64_dll
  echo "Windows leg (build): every target built for 32-bit Windows"
  exit 0
fi

# ---- the Wine prefix: 64-bit (it runs 32-bit programs too where the machine can), no
# crash debugger (a crash must not exit 0) ----
export WINEPREFIX="$cache/wine-win64"
export WINEDEBUG=-all
# winemenubuilder would copy the installer's Start menu entry into the Linux desktop's menus.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export WINELOADER=/usr/lib/wine/wine64
# new_prefix <folder>: a fresh prefix as the leg wants it: no crash debugger, and TEMP and
# TMP taken from the caller (scripts/wine-run.sh gives each program its own), not from the
# registry.
new_prefix() {
  local wine64=/usr/lib/wine/wine64
  rm -rf "$1"
  WINEPREFIX="$1" WINEARCH=win64 $wine64 wineboot -i >/dev/null 2>&1
  WINEPREFIX="$1" $wine64 reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f >/dev/null 2>&1 || true
  for key in 'HKCU\Environment' 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment'; do
    for v in TEMP TMP; do WINEPREFIX="$1" $wine64 reg delete "$key" /v $v /f >/dev/null 2>&1 || true; done
  done
  WINEPREFIX="$1" wineserver -w
}
if [ ! -f "$WINEPREFIX/.zelno-ready-2" ]; then
  new_prefix "$WINEPREFIX"
  touch "$WINEPREFIX/.zelno-ready-2"
fi
# Windows' fonts are not in Wine: the window asks for Arial, and Liberation has its metrics.
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
cp -u /usr/share/fonts/truetype/liberation2/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
if [ ! -f "$WINEPREFIX/.zelno-fonts" ]; then
  for pair in "Arial=Liberation Sans" "Times New Roman=Liberation Serif" "Courier New=Liberation Mono" \
              "MS Sans Serif=Liberation Sans" "MS Shell Dlg=Liberation Sans" "MS Shell Dlg 2=Liberation Sans"; do
    "$WINELOADER" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
      /v "${pair%%=*}" /d "${pair#*=}" /f >/dev/null 2>&1
  done
  wineserver -w
  touch "$WINEPREFIX/.zelno-fonts"
fi
# One Wine server for the whole run: without it the server ends whenever no Windows program
# runs for a moment, and the next program starts a new one and Wine's session with it.
# A server that still runs for the prefix refuses -p: one that is only lingering ends within
# seconds; one that serves another program (a flasher of the user's, say) serves the leg too.
if ! wineserver -p 2>/dev/null; then
  timeout 10 wineserver -w || true
  wineserver -p 2>/dev/null || echo "A Wine server runs for $WINEPREFIX already: the leg uses it"
fi
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
unset WINELOADER

# ---- which build runs here: 32-bit, or the 64-bit one where 32-bit Wine cannot start ----
if ZELNO_WINE=wine ZELNO_WINE_TIMEOUT=120 scripts/wine-run.sh build-windows/bin/zelno.exe --version >/dev/null 2>&1; then
  arch=i686 bits=32 other=64 tests=build-windows
  export ZELNO_WINE=wine
else
  echo "This machine runs no 32-bit Windows program under Wine (its kernel runs no 32-bit x86" \
       "code): the tests and the unpacked package run as the 64-bit build of the same source;" \
       "the 32-bit zip is checked by its file list and its programs' imports."
  arch=x86_64 bits=64 other=32 tests=build-windows-x64
  export ZELNO_WINE=/usr/lib/wine/wine64 WINELOADER=/usr/lib/wine/wine64
  qt64="$(scripts/build-qt-windows.sh x86_64 | tail -n 1)"
  step "Qt 5.15 for 64-bit Windows ($qt64)"
  build_tree x86_64 "$qt64" "$tests"
  step "build for 64-bit Windows"
fi

# ---- every test program under Wine ----
# The offscreen platform finds no fonts of Windows: it reads the folder given here.
export QT_QPA_FONTDIR="Z:/usr/share/fonts/truetype/liberation2"
# At most ZELNO_WINE_JOBS (default 4) test programs at once. Under Wine a process that
# ends while another of its threads is in a call to the Wine server (GoogleTest's watcher
# thread is one) is now and then brought down by SIGSEGV in Wine's signal handler, after
# its last line ("[  PASSED  ] 1 test."); how often grows with the machine's load: at 15
# jobs on a shared machine about one run in eight lost a test so. That is Wine's, not the
# tests': the number of Wine processes at once is bounded instead (no test is retried).
wine_jobs="${ZELNO_WINE_JOBS:-4}"
[ "$wine_jobs" -le "$jobs" ] || wine_jobs="$jobs"
ctest --test-dir "$tests" --output-on-failure -j"$wine_jobs" --timeout 900
step "tests under Wine ($bits-bit)"

# ---- the zips ----
version="$(sed -n 's/^project(ZelnoFlasher VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
# pack <arch> <qt> <build folder>: build-windows/zelno-flasher-<version>-win32|win64.zip,
# its file list checked; prints the zip's path.
pack() {
  local arch="$1" qt="$2" from="$3" bits=32 other=64 suffix=win32
  [ "$arch" = i686 ] || { bits=64; other=32; suffix=win64; }
  local name="zelno-flasher-$version-$suffix"
  local stage="build-windows/zip-$suffix/$name"
  rm -rf "build-windows/zip-$suffix" "build-windows/$name.zip"
  mkdir -p "$stage/simulated-board" "$stage/licenses/Qt"
  cp "$from/bin/zelno-flasher.exe" "$from/bin/zelno.exe" "$stage/"
  deploy "$arch" "$qt" "$stage"
  cp "$from/bin/Zelno.dll" "$stage/simulated-board/Zelno.dll"
  # No debug information in the package: programs stripped whole, DLLs of what their
  # exports do not need.
  local file
  while IFS= read -r file; do
    case "$file" in
      *.exe) "$arch-w64-mingw32-strip" --strip-all "$file" ;;
      *) "$arch-w64-mingw32-strip" --strip-unneeded "$file" ;;
    esac
  done < <(find "$stage" -name '*.exe' -o -name '*.dll')
  # Windows' own line ends for the texts a user opens in Notepad.
  sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
  sed -e "s/@BITS@/$bits/g" -e "s/@OTHER@/$other/g" -e 's/$/\r/' packaging/README-Windows.txt >"$stage/README-Windows.txt"
  # Qt's own licence texts, and the GPL that the LGPL builds on (Debian's copy).
  for f in LICENSE.LGPLv3 LICENSE.GPL3-EXCEPT; do
    sed 's/$/\r/' "$qt/$f" >"$stage/licenses/Qt/$f.txt"
  done
  sed 's/$/\r/' /usr/share/common-licenses/GPL-3 >"$stage/licenses/Qt/GPL-3.txt"
  local qt_dsc
  qt_dsc="$(basename "$(ls "$qt"/*.dsc | head -n 1)")"
  sed -e "s/@QT_SOURCE@/${qt_dsc%.dsc}/" -e 's/$/\r/' packaging/Qt-SOURCE.txt >"$stage/licenses/Qt/SOURCE.txt"
  # The compiler's runtime DLLs: libstdc++ and libgcc under the GPL 3 with the GCC Runtime
  # Library Exception, and winpthreads' notices, from Debian's copyright files of the
  # packages they come from.
  mkdir -p "$stage/licenses/GCC-runtime" "$stage/licenses/winpthreads"
  local gcc_copyright=/usr/share/doc/gcc-mingw-w64-base/copyright
  sed 's/$/\r/' /usr/share/common-licenses/GPL-3 >"$stage/licenses/GCC-runtime/GPL-3.txt"
  sed -n '/^GCC RUNTIME LIBRARY EXCEPTION$/,/requirements of the license of GCC\.$/p' "$gcc_copyright" |
    sed 's/$/\r/' >"$stage/licenses/GCC-runtime/RUNTIME-LIBRARY-EXCEPTION.txt"
  sed 's/$/\r/' "$gcc_copyright" >"$stage/licenses/GCC-runtime/copyright.txt"
  # winpthreads' paragraphs of mingw-w64's copyright file (not its tests'), and the licence
  # texts they name.
  awk -v RS= -v ORS='\n\n' '
    /^Files: mingw-w64-libraries\/winpthreads\// && !/tests_pthread/ {
      print
      if (match($0, /\nLicense: [^\n]*/)) named[substr($0, RSTART + 10, RLENGTH - 10)] = 1
      next
    }
    /^License: / { split($0, line, "\n"); text[substr(line[1], 10)] = $0 }
    END { for (l in named) if (l in text) print text[l] }' /usr/share/doc/mingw-w64-common/copyright |
    sed 's/$/\r/' >"$stage/licenses/winpthreads/COPYING.txt"
  grep -q "GCC Runtime Library Exception" "$stage/licenses/GCC-runtime/RUNTIME-LIBRARY-EXCEPTION.txt" &&
    grep -q "Files: mingw-w64-libraries/winpthreads/\*" "$stage/licenses/winpthreads/COPYING.txt" &&
    grep -q "Permission is hereby granted" "$stage/licenses/winpthreads/COPYING.txt" ||
    { echo "The runtime's licence texts were not found in Debian's copyright files" >&2; exit 1; }
  (cd "build-windows/zip-$suffix" && zip -qr -X "../$name.zip" "$name")
  [ "$arch" != i686 ] || make_installer "$stage" "build-windows/$name-setup.exe" >&2
  rm -rf "build-windows/zip-$suffix"

  local expected listed
  expected="$(printf '%s\n' "" LICENSE.txt Qt5Core.dll Qt5Gui.dll Qt5Widgets.dll README-Windows.txt \
                $(runtime_dlls "$arch") licenses/ licenses/GCC-runtime/ licenses/GCC-runtime/GPL-3.txt \
                licenses/GCC-runtime/RUNTIME-LIBRARY-EXCEPTION.txt licenses/GCC-runtime/copyright.txt \
                licenses/winpthreads/ licenses/winpthreads/COPYING.txt licenses/Qt/ licenses/Qt/GPL-3.txt \
                licenses/Qt/LICENSE.GPL3-EXCEPT.txt licenses/Qt/LICENSE.LGPLv3.txt licenses/Qt/SOURCE.txt \
                platforms/ platforms/qwindows.dll simulated-board/ simulated-board/Zelno.dll styles/ \
                styles/qwindowsvistastyle.dll zelno-flasher.exe zelno.exe | sed "s|^|$name/|" | sort)"
  listed="$(unzip -Z1 "build-windows/$name.zip" | sort)"
  if [ "$listed" != "$expected" ]; then
    echo "The zip's files differ from the list:" >&2
    diff <(echo "$expected") <(echo "$listed") >&2 || true
    exit 1
  fi
  # Every program and plug-in of the zip is of the zip's architecture, and every DLL it
  # imports is in the zip or is one of Windows' own (no compiler runtime or Qt DLL left out).
  local unpacked
  unpacked="$(mktemp -d)"
  unzip -q "build-windows/$name.zip" -d "$unpacked"
  local format=pei-i386
  [ "$arch" = i686 ] || format=pei-x86-64
  local file dll
  while IFS= read -r file; do
    "$arch-w64-mingw32-objdump" -f "$file" | grep -q "file format $format" ||
      { echo "$file is not $format" >&2; exit 1; }
    if "$arch-w64-mingw32-objdump" -h "$file" | grep -q ' \.debug_'; then
      echo "${file#"$unpacked"/} keeps debug sections" >&2
      exit 1
    fi
    for dll in $("$arch-w64-mingw32-objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p'); do
      # Windows' own: Wine's prefix holds a file of that name for each system DLL.
      [ -f "$WINEPREFIX/drive_c/windows/system32/${dll,,}" ] || [ -f "$unpacked/$name/$dll" ] ||
        { echo "${file#"$unpacked"/} imports $dll, which the zip lacks and Windows does not have" >&2; exit 1; }
    done
  done < <(find "$unpacked/$name" -name '*.exe' -o -name '*.dll')
  # What the programs' messages send a Windows user to read is in the README they get.
  grep -q $'^Using a real board\r$' "$unpacked/$name/README-Windows.txt" ||
    { echo "README-Windows.txt has no section \"Using a real board\"" >&2; exit 1; }
  rm -rf "$unpacked"
  echo "build-windows/$name.zip"
}
# make_installer <staged folder> <setup.exe>: the installer of exactly the staged files; its
# uninstaller deletes each of them by name and removes only folders left empty.
make_installer() {
  local stage="$1" out="$2" lists="build-windows/installer" rel dir
  rm -rf "$lists"
  mkdir -p "$lists"
  : >"$lists/files.nsh"
  : >"$lists/unfiles.nsh"
  while IFS= read -r dir; do
    rel="${dir#"$stage"}"
    echo "SetOutPath \"\$INSTDIR${rel//\//\\}\"" >>"$lists/files.nsh"
    find "$dir" -maxdepth 1 -type f | sort | while IFS= read -r file; do
      echo "File \"$(realpath "$file")\"" >>"$lists/files.nsh"
      rel="${file#"$stage"/}"
      echo "Delete \"\$INSTDIR\\${rel//\//\\}\"" >>"$lists/unfiles.nsh"
    done
  done < <(find "$stage" -type d | sort)
  # Deepest folders first; the install folder itself is the script's to remove.
  find "$stage" -mindepth 1 -type d | sort -r | while IFS= read -r dir; do
    rel="${dir#"$stage"/}"
    echo "RMDir \"\$INSTDIR\\${rel//\//\\}\"" >>"$lists/unfiles.nsh"
  done
  makensis -V2 -DVERSION="$version" -DFILES="$root/$lists/files.nsh" -DUNFILES="$root/$lists/unfiles.nsh" \
           -DOUTFILE="$root/$out" packaging/zelno-flasher.nsi
}
zip32="$(pack i686 "$qt32" build-windows)"
setup32="build-windows/zelno-flasher-$version-win32-setup.exe"
echo "$zip32:"
unzip -l "$zip32" | sed 's/^/  /'
echo "$setup32: $(stat -c %s "$setup32") bytes"
zip_run="$zip32" other_dll=""
if [ "$arch" = x86_64 ]; then
  zip_run="$(pack x86_64 "$qt64" "$tests")"
  echo "$zip_run:"
  unzip -l "$zip_run" | sed 's/^/  /'
  other_dll="build-windows/bin/Zelno.dll"
else
  build_x64_dll
  other_dll="build-windows/x64-dll/bin/Zelno.dll"
fi
step "zips"

# ---- unpacked into an empty folder and run there ----
work="$(mktemp -d)"
trap 'wineserver -k >/dev/null 2>&1 || true; WINEPREFIX="$work/setup-prefix" wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
unzip -q "$zip_run" -d "$work"
# A reference zelno of this platform, for the CRC-32.
if [ ! -x build/bin/zelno ] || [ ! -f build/bin/libZelno.so ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$jobs" --target zelno Zelno
fi
name="$(basename "$zip_run" .zip)"
scripts/windows-check.sh "$work/$name" build "$other_dll" "build-windows/windows.png"
step "the unpacked zip under Wine ($bits-bit)"

# ---- the installer, installed, run and uninstalled in a fresh prefix ----
if [ "$arch" = i686 ]; then
  new_prefix "$work/setup-prefix"
  WINEPREFIX="$work/setup-prefix" scripts/windows-install-check.sh "$setup32" "$zip32"
  step "the installer under Wine"
else
  echo "The 32-bit installer $setup32 is not run here (no 32-bit Wine)."
fi
if [ "$zip_run" = "$zip32" ]; then
  echo "Windows leg passed: $zip32, $setup32"
else
  echo "Windows leg passed: $zip32, $setup32 (checked by their files; run here: $zip_run)"
fi
