#!/usr/bin/env bash
# Runs a Windows program under Wine as the tests need it: CTest's emulator for the Windows
# build, and scripts/windows.sh's checks.
#   WINEPREFIX           the Wine prefix (scripts/windows.sh makes it; required)
#   ZELNO_WINE_TIMEOUT   seconds before the program is ended (default 600): a modal box
#                        that nobody answers waits for ever
#   ZELNO_WINE           the Wine loader (default wine; /usr/lib/wine/wine64 for 64-bit
#                        programs where 32-bit Wine cannot start)
#   ZELNO_WINE_TEMP      the program's TEMP and TMP, a Linux folder (default: a new folder
#                        for this program alone, removed when it ends). Windows keeps the
#                        port locks there, so two programs meet on a port only when given
#                        the same folder, and never a flasher the user runs on the machine.
# Wine hands a Windows program no QT_* variable of the caller; it takes WINEQT_* instead,
# and WINETEMP and WINETMP for TEMP and TMP (the prefix has its own TEMP and TMP taken
# out of its registry, which would win otherwise).
# A crash exits 0 under Wine's default debugger setting; the prefix has that removed, and
# "Unhandled exception" on stderr also counts as a crash (exit 134).
set -uo pipefail
[ -n "${WINEPREFIX:-}" ] || { echo "wine-run.sh: WINEPREFIX is not set" >&2; exit 2; }
export WINEDEBUG="${WINEDEBUG:--all}"
# winemenubuilder would copy a Start menu entry into the Linux desktop's menus.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
while IFS='=' read -r name _; do
  case "$name" in QT_*) export "WINE$name=${!name}" ;; esac
done < <(env)
errors="$(mktemp)"
temp="${ZELNO_WINE_TEMP:-}"
own_temp=""
if [ -z "$temp" ]; then
  temp="$(mktemp -d)"
  own_temp="$temp"
fi
trap 'rm -f "$errors"; [ -z "$own_temp" ] || rm -rf "$own_temp"' EXIT
temp="$(realpath "$temp")"
export WINETEMP="Z:${temp//\//\\}" WINETMP="Z:${temp//\//\\}"
timeout -k 10 "${ZELNO_WINE_TIMEOUT:-600}" "${ZELNO_WINE:-wine}" "$@" 2> >(tee "$errors" >&2)
code=$?
wait
if grep -q "Unhandled exception" "$errors"; then
  echo "wine-run.sh: $1 crashed" >&2
  exit 134
fi
exit $code
