#!/usr/bin/env bash
# Checks the simulated board's 32-bit Windows Zelno.dll from a mingw-w64 (i686) build:
# an i386 DLL whose export table holds exactly the plain names the program resolves, each
# compiled as __stdcall with the argument bytes of board/zelno_api.h, and which needs no
# runtime DLL of the compiler.
# Usage: scripts/check-dll-exports.sh <build folder>
set -euo pipefail
build="$1"
dll="$build/bin/Zelno.dll"
objects="$(find "$build" -path "$build/x64-dll" -prune -o -name 'zelno_exports.cpp.obj' -print -quit)"
fail() { echo "Zelno.dll check: $*" >&2; exit 1; }
[ -f "$dll" ] || fail "$dll not built"
[ -n "$objects" ] || fail "no object file of sim/export/zelno_exports.cpp under $build"

# name and the bytes its __stdcall arguments take on the stack
expected="GetConfig 12
GetDat 12
GetDrvVer 0
GetHWVer 12
GetPortVal 12
InitializeZelno 0
InstallZelnoDriver 8
RemoveZelnoDriver 0
SetAdr 12
SetDat 12
SetNibble 16
SetPortVal 12
ShutdownZelno 0"

dump="$(i686-w64-mingw32-objdump -p "$dll")"
grep -q "file format pei-i386" <<<"$dump" || fail "not a 32-bit x86 DLL: $(head -n 3 <<<"$dump")"
exports="$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort)"
want="$(cut -d' ' -f1 <<<"$expected" | sort)"
[ "$exports" = "$want" ] || fail "export names differ from the loader's list:
$(diff <(echo "$want") <(echo "$exports") || true)"

symbols="$(i686-w64-mingw32-nm "$objects")"
while read -r name bytes; do
  grep -Eq " T _${name}@${bytes}\$" <<<"$symbols" ||
    fail "$name is not __stdcall with $bytes bytes of arguments: $(grep -E "_${name}(@|\$)" <<<"$symbols" || echo missing)"
done <<<"$expected"

imports="$(sed -n 's/^\s*DLL Name: //p' <<<"$dump" | sort | tr '\n' ' ')"
for dllname in $imports; do
  case "${dllname,,}" in
    kernel32.dll|msvcrt.dll|user32.dll|advapi32.dll) ;;
    *) fail "needs $dllname beside it (imports: $imports)" ;;
  esac
done
echo "Zelno.dll: i386, $(wc -l <<<"$exports") plain __stdcall exports, imports $imports"
