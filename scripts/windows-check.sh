#!/usr/bin/env bash
# The unpacked Windows zip under Wine, with the simulated board copied beside the program:
#  - zelno.exe probe, a smart write of an Intel HEX file, verify and read give the CRC-32 and
#    the chip contents of the Linux build's same commands; a second write programs nothing;
#  - a second zelno.exe on a port the first holds exits 6;
#  - three boards through --repeat with --serial-file and --log: three numbers, three lines;
#  - Ctrl-C during a write ends with the chip in read mode and flash access off;
#  - given a Zelno.dll of the other word size, the program says so in plain words;
#  - the window starts, finds the board and shows its start-up report (a screenshot).
# Usage: scripts/windows-check.sh <unpacked folder> <Linux build folder> <Zelno.dll of the other word size> <screenshot.png>
# Needs WINEPREFIX and a DISPLAY (scripts/windows.sh sets both).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
app="$(realpath "$1")"
linux="$(realpath "$2")"
dll_other="$(realpath "$3")"
shot="$(realpath -m "$4")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "Windows check: $*" >&2; exit 1; }
# A path as the Windows program sees it.
win() { echo "Z:${1//\//\\}"; }
wrun() { "$here/wine-run.sh" "$@"; }
json_field() { grep -o "\"$1\": *\"[^\"]*\"" | head -n 1 | sed 's/.*"\([^"]*\)"$/\1/'; }
stat_of() { sed -n "s/^$2=//p" "$1" | tr -d '\r'; }

# The programs' word size, from the PE header's machine field.
pe="$(od -An -tu4 -j60 -N4 "$app/zelno.exe" | tr -d ' ')"
case "$(od -An -tx2 -j$((pe + 4)) -N2 "$app/zelno.exe" | tr -d ' ')" in
  014c) bits=32 other=64 ;;
  8664) bits=64 other=32 ;;
  *) fail "zelno.exe is neither i386 nor x86-64" ;;
esac
[ ! -e "$app/Zelno.dll" ] || fail "the zip puts a Zelno.dll beside the program"
cp "$app/simulated-board/Zelno.dll" "$app/Zelno.dll"
zw() { wrun "$app/zelno.exe" "$@"; }
# Every program started here has its own port locks and its own simulated chip, apart from
# a flasher the user runs on this machine: the Windows ones a TEMP of their own
# (scripts/wine-run.sh), the Linux one its own runtime folder.
mkdir -m 700 "$work/run"
zl() { XDG_RUNTIME_DIR="$work/run" "$linux/bin/zelno" "$@"; }

# ---- round trip: the same HEX file on both, the same CRC-32 and chip ----
head -c 200000 /dev/urandom >"$work/data.bin"
ZELNO_SIM_IMAGE="$work/source.img" zl --quiet write --bank 256K-2 "$work/data.bin"
ZELNO_SIM_IMAGE="$work/source.img" zl --quiet read --bank 256K-2 "$work/data.hex"
declare -A crc
for side in linux windows; do
  img="$work/chip-$side.img"
  if [ $side = linux ]; then
    z() { ZELNO_SIM_IMAGE="$img" zl "$@"; }
    f() { echo "$work/$1"; }
  else
    z() { ZELNO_SIM_IMAGE="$(win "$img")" zw "$@"; }
    f() { win "$work/$1"; }
  fi
  probe="$(z --json probe)" || fail "$side probe failed: $probe"
  grep -q '"ok": *true' <<<"$probe" || fail "$side probe: $probe"
  write="$(z --json write --bank 256K-2 "$(f data.hex)")" || fail "$side write failed: $write"
  verify="$(z --json verify --bank 256K-2 "$(f data.hex)")" || fail "$side verify failed: $verify"
  read="$(z --json read --bank 256K-2 "$(f back-$side.hex)")" || fail "$side read failed: $read"
  again="$(z --json write --bank 256K-2 "$(f data.hex)")" || fail "$side second write failed: $again"
  grep -q '"programmed_bytes": *0[,}]' <<<"$again" || fail "$side second write programmed again: $again"
  for kind in write verify read; do
    declare -n out="$kind"
    crc[$side-$kind]="$(tr -d '\r' <<<"$out" | json_field crc32)"
  done
  echo "$side: CRC-32 write ${crc[$side-write]} verify ${crc[$side-verify]} read ${crc[$side-read]}"
done
[ -n "${crc[linux-write]}" ] || fail "no CRC-32 from Linux"
for key in "${!crc[@]}"; do
  [ "${crc[$key]}" = "${crc[linux-write]}" ] || fail "CRC-32 differ: $key ${crc[$key]}, Linux ${crc[linux-write]}"
done
cmp "$work/chip-linux.img" "$work/chip-windows.img" || fail "the chips differ"
cmp <(tr -d '\r' <"$work/back-linux.hex") <(tr -d '\r' <"$work/back-windows.hex") || fail "the HEX files read back differ"
echo "round trip: the same CRC-32 ${crc[linux-write]} and the same chip"

# ---- a second zelno.exe on a port the first holds: 6 ----
# The two share one TEMP, where Windows keeps the port locks.
mkdir -p "$work/locks"
export ZELNO_WINE_TEMP="$work/locks"
export ZELNO_SIM_IMAGE="$(win "$work/lock.img")" ZELNO_SIM_TIME_FACTOR=1
zw write --bank 256K-1 "$(win "$work/data.bin")" --port 0x378 >"$work/first.out" 2>"$work/first.err" &
first=$!
for _ in $(seq 1 300); do
  grep -q "to program" "$work/first.err" 2>/dev/null && break
  sleep 0.1
done
grep -q "to program" "$work/first.err" || fail "the first write did not start: $(cat "$work/first.err")"
set +e
second="$(ZELNO_SIM_IMAGE="$(win "$work/other.img")" ZELNO_SIM_TIME_FACTOR=0 zw probe --port 0x378 2>&1)"
rc=$?
set -e
[ $rc -eq 6 ] && grep -q "zelno: port 0x378 is in use by zelno (process " <<<"$second" ||
  fail "second zelno on a port in use: exit $rc: $second"
wait $first || fail "the first write failed: $(cat "$work/first.err")"
unset ZELNO_SIM_IMAGE ZELNO_SIM_TIME_FACTOR ZELNO_WINE_TEMP
echo "port lock: the second process exits 6, the first ends ok"

# ---- three boards: serial numbers and the board log ----
set +e
ZELNO_SIM_IMAGE="$(win "$work/line.img")" ZELNO_SIM_REPLUG=30:2 \
  zw write --repeat --bank 256K-2 --serial-at 0x7FFF0 --serial-file "$(win "$work/next.txt")" --serial 0xFFFD \
     --serial-format u16le --log "$(win "$work/boards.jsonl")" "$(win "$work/data.hex")" >"$work/line.out" 2>"$work/line.err"
rc=$?
set -e
# u16le runs out after 0xFFFF: the line stops by itself with 2 after three boards.
[ $rc -eq 2 ] || fail "the line ended with $rc: $(cat "$work/line.err")"
[ "$(tr -d '\r' <"$work/line.out")" = "board 1: ok serial 65533
board 2: ok serial 65534
board 3: ok serial 65535
3 boards: 3 ok, 0 failed" ] || fail "the line's output: $(cat "$work/line.out")"
[ "$(grep -c '"serial"' "$work/boards.jsonl")" = 3 ] || fail "the log: $(cat "$work/boards.jsonl")"
[ "$(tr -d '\r\n' <"$work/next.txt")" = 65536 ] || fail "the serial file holds $(cat "$work/next.txt")"
echo "production line: three boards, three serial numbers, three log lines"

# ---- Ctrl-C during a write: read mode, flash access off ----
# The whole chip at the simulated chip's real pace: the write is still going when Ctrl-C comes.
head -c 1048576 /dev/urandom >"$work/whole.bin"
ZELNO_SIM_IMAGE="$(win "$work/stop.img")" ZELNO_SIM_STATS="$(win "$work/stop-stats.txt")" ZELNO_SIM_TIME_FACTOR=1 \
  zw write --bank 1M "$(win "$work/whole.bin")" >"$work/stop.out" 2>"$work/stop.err" &
writer=$!
for _ in $(seq 1 300); do
  grep -q "to program" "$work/stop.err" 2>/dev/null && break
  sleep 0.1
done
sleep 1
# Wine turns SIGINT into the console's Ctrl-C event for the Windows process: sent to it
# alone (its command line starts with the program), not to the scripts around it.
pkill -INT -f '^[^ ]*zelno\.exe ' || fail "no zelno.exe to interrupt"
set +e
wait $writer
rc=$?
set -e
[ $rc -eq 130 ] && grep -q "zelno: interrupted" "$work/stop.err" || fail "Ctrl-C: exit $rc: $(cat "$work/stop.err")"
[ "$(stat_of "$work/stop-stats.txt" access_at_shutdown)" = 0 ] &&
  [ "$(stat_of "$work/stop-stats.txt" bypass_at_shutdown)" = 0 ] &&
  [ "$(stat_of "$work/stop-stats.txt" busy_at_shutdown)" = 0 ] ||
  fail "Ctrl-C left the board: $(cat "$work/stop-stats.txt" 2>/dev/null)"
echo "Ctrl-C: exit 130, flash access off and the chip in read mode"

# ---- a Zelno.dll of the other word size: the plain sentence ----
mkdir -p "$work/other"
cp -r "$app"/. "$work/other/"
cp "$dll_other" "$work/other/Zelno.dll"
set +e
err="$(ZELNO_SIM_IMAGE="$(win "$work/other.img")" wrun "$work/other/zelno.exe" probe 2>&1)"
rc=$?
set -e
want="zelno: Board library: $(win "$work/other/Zelno.dll") is a $other-bit library and this program is $bits-bit; use a $other-bit build of the program (see README-Windows.txt, \"Using a real board\"): "
[ $rc -eq 4 ] && grep -qF "$want" <<<"$err" || fail "$other-bit Zelno.dll: exit $rc: $err"
echo "$other-bit Zelno.dll: $(grep -F "$want" <<<"$err" | tr -d '\r')"

# ---- no Zelno.dll at all: named once, with the way to try the simulated board ----
rm "$work/other/Zelno.dll"
set +e
err="$(wrun "$work/other/zelno.exe" probe 2>&1)"
rc=$?
set -e
want="zelno: Board library: cannot load $(win "$work/other/Zelno.dll"): file not found; to try the program without a board, copy simulated-board\\Zelno.dll into the program's folder"
[ $rc -eq 4 ] && tr -d '\r' <<<"$err" | grep -qxF "$want" &&
  [ "$(grep -oF "$(win "$work/other/Zelno.dll")" <<<"$err" | wc -l)" = 1 ] || fail "no Zelno.dll: exit $rc: $err"
echo "no Zelno.dll: $(tr -d '\r' <<<"$err")"

# ---- the window: finds the board, shows the report, closes cleanly ----
export ZELNO_SIM_STATS="$(win "$work/window-stats.txt")" ZELNO_SIM_IMAGE="$(win "$work/window.img")"
ZELNO_WINE_TIMEOUT=120 wrun "$app/zelno-flasher.exe" >"$work/window.out" 2>&1 &
window=$!
sleep 12
mkdir -p "$(dirname "$shot")"
import -window root "$shot"
# The window alone, without the empty screen around it.
convert "$shot" -trim +repage "$shot"
# Closed as a user would: WM_CLOSE to its window, then ShutdownZelno writes the statistics.
wrun taskkill /im zelno-flasher.exe >/dev/null 2>&1 || true
set +e
wait $window
rc=$?
set -e
unset ZELNO_SIM_STATS ZELNO_SIM_IMAGE
[ $rc -eq 0 ] || fail "the window ended with $rc: $(cat "$work/window.out")"
[ -f "$work/window-stats.txt" ] || fail "the window never shut the board library down: $(cat "$work/window.out")"
[ "$(stat_of "$work/window-stats.txt" access_at_shutdown)" = 0 ] || fail "the window left flash access on"
echo "window: started, found the board, closed cleanly; screenshot $shot"
echo "Windows check passed"
