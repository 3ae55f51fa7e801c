#!/usr/bin/env bash
# The Windows installer under Wine, in a fresh prefix:
#  - into a folder that cannot be made, the silent installer fails with exit code 2;
#  - installed silently (/S): every file of the zip is there with the uninstaller, the Start
#    menu entry and the uninstall key with its quiet uninstall string;
#  - zelno.exe probe, a write and a verify from the installed folder, with the simulated
#    board copied beside it;
#  - the uninstaller refuses a folder that holds no installation (exit code 2, nothing gone);
#  - uninstalled silently by the quiet uninstall string: every installed file, the entry and
#    the key are gone, the files the user put there are still there.
# Usage: scripts/windows-install-check.sh <setup.exe> <zip of the same files>
# Needs WINEPREFIX (a fresh prefix that no Wine server keeps running) and ZELNO_WINE.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
setup="$(realpath "$1")"
zip="$(realpath "$2")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "Installer check: $*" >&2; exit 1; }
win() { echo "Z:${1//\//\\}"; }
wrun() { "$here/wine-run.sh" "$@"; }
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZelnoFlasher'
user="$(id -un)"
profile="$WINEPREFIX/drive_c/users/$user"
dir="$profile/AppData/Local/Programs/Zelno Flasher"
entry="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Zelno Flasher.lnk"
reg_value() { wrun reg query "$key" /v "$1" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$1 *REG_SZ *//p"; }

# ---- a folder that cannot be made: exit code 2 ----
# (/proc takes no new folder; a folder name the installer finds malformed it would replace
# by its default folder instead.)
set +e
wrun "$setup" /S '/D=Z:\proc\zelno-flasher' >/dev/null 2>&1
rc=$?
set -e
[ $rc -eq 2 ] || fail "installing into a folder that cannot be made exited $rc, not 2"
[ ! -e "$dir" ] || fail "the failed install wrote into the default folder"
echo "installer: a folder that cannot be made ends with exit code 2"

# ---- silent install ----
wrun "$setup" /S >"$work/install.out" 2>&1 || fail "the silent install failed: $(cat "$work/install.out")"
installed=()
while IFS= read -r f; do installed+=("$f"); done < <(unzip -Z1 "$zip" | grep -v '/$' | cut -d/ -f2-)
for f in "${installed[@]}" uninstall.exe; do
  [ -f "$dir/$f" ] || fail "not installed: $f"
done
[ -f "$entry" ] || fail "no Start menu entry"
[ ! -e "$dir/Zelno.dll" ] || fail "the installer put a Zelno.dll beside the program"
quiet="$(reg_value QuietUninstallString)"
[ "$quiet" = "\"C:\\users\\$user\\AppData\\Local\\Programs\\Zelno Flasher\\uninstall.exe\" /S" ] ||
  fail "the uninstall key's QuietUninstallString is [$quiet]"
[ "$(reg_value DisplayName)" = "Zelno Flasher" ] || fail "the uninstall key has no DisplayName"
echo "installed: ${#installed[@]} files and the uninstaller, the Start menu entry, the uninstall key"

# ---- the installed programs on the simulated board ----
cp "$dir/simulated-board/Zelno.dll" "$dir/Zelno.dll"
head -c 100000 /dev/urandom >"$work/data.bin"
export ZELNO_SIM_IMAGE="$(win "$work/chip.img")"
z() { wrun "$dir/zelno.exe" "$@"; }
probe="$(z --json probe)" || fail "probe failed: $probe"
grep -q '"ok": *true' <<<"$probe" || fail "probe: $probe"
z --quiet write --bank 256K-1 "$(win "$work/data.bin")" || fail "the write failed"
z --quiet verify --bank 256K-1 "$(win "$work/data.bin")" || fail "the verify failed"
unset ZELNO_SIM_IMAGE
echo "installed zelno.exe: probe, write and verify on the simulated board"

# The user's own files in the program folder (the Zelno.dll copied above is one).
printf '[Zelno]\r\n' >"$dir/Zelno.ini"
printf 'driver\r\n' >"$dir/Zelno.sys"
printf '{"board":1}\r\n' >"$dir/boards.jsonl"
mine=(Zelno.dll Zelno.ini Zelno.sys boards.jsonl)

# ---- the uninstaller in a folder that holds no installation: exit code 2 ----
mkdir -p "$work/other" "$work/uninstaller"
cp "$dir/zelno-flasher.exe" "$work/other/"
cp "$dir/uninstall.exe" "$work/uninstaller/"
set +e
wrun "$work/uninstaller/uninstall.exe" /S "_?=$(win "$work/other")" >/dev/null 2>&1
rc=$?
set -e
[ $rc -eq 2 ] && [ -f "$work/other/zelno-flasher.exe" ] ||
  fail "the uninstaller given a folder with no installation exited $rc"
echo "uninstaller: a folder with no installation is left alone, exit code 2"

# ---- silent uninstall by the quiet uninstall string ----
# The uninstaller runs from a copy in TEMP and the command returns at once: the prefix's
# Wine server ends when the last of its programs has ended.
ZELNO_WINE_TEMP="$work" wrun "C:\\users\\$user\\AppData\\Local\\Programs\\Zelno Flasher\\uninstall.exe" /S ||
  fail "the silent uninstall failed"
timeout 120 wineserver -w || fail "the uninstaller did not end"
for f in "${installed[@]}" uninstall.exe; do
  [ ! -e "$dir/$f" ] || fail "left after the uninstall: $f"
done
[ ! -e "$entry" ] || fail "the Start menu entry is left"
! wrun reg query "$key" >/dev/null 2>&1 || fail "the uninstall key is left"
left="$(cd "$dir" && find . -mindepth 1 | sed 's|^\./||' | sort | tr '\n' ' ')"
[ "$left" = "$(printf '%s\n' "${mine[@]}" | sort | tr '\n' ' ')" ] ||
  fail "after the uninstall the folder holds [$left], not the user's files alone"
echo "uninstalled: every installed file, the entry and the key gone; left: $left"
echo "Installer check passed"
