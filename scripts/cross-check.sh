#!/usr/bin/env bash
# The 32-bit build against the 64-bit one, both with their own simulated board:
#  - probe, smart write, verify and read of the same Intel HEX file give the same CRC-32;
#  - a 4 GiB sparse file is refused as too long (it needs 64-bit file offsets);
#  - each program given the other's board library says in plain words why it cannot load it.
# Usage: scripts/cross-check.sh <64-bit build folder> <32-bit build folder>
# The 32-bit programs run under qemu-i386.
set -euo pipefail
b64="$(realpath "$1")"
b32="$(realpath "$2")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# Port locks and the simulated board's data folder of this check's own: a flasher that a
# user runs on the same machine is never met.
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/data"
fail() { echo "cross check: $*" >&2; exit 1; }

z64() { "$b64/bin/zelno" "$@"; }
z32() { qemu-i386 "$b32/bin/zelno" "$@"; }
# The first string field of that name in the (pretty-printed) JSON output.
json_field() { grep -o "\"$1\": *\"[^\"]*\"" | head -n 1 | sed 's/.*"\([^"]*\)"$/\1/'; }

# A HEX file with gaps: random bytes in block 2, written by the 64-bit build and read back.
head -c 200000 /dev/urandom >"$work/data.bin"
ZELNO_SIM_IMAGE="$work/source.img" z64 --quiet write --bank 256K-2 "$work/data.bin"
ZELNO_SIM_IMAGE="$work/source.img" z64 --quiet read --bank 256K-2 "$work/data.hex"

for bits in 64 32; do
  run="z$bits"
  img="$work/chip$bits.img"
  export ZELNO_SIM_IMAGE="$img"
  probe="$($run --json probe)" || fail "$bits-bit probe failed: $probe"
  chip[$bits]="$(tr '\n' ' ' <<<"$probe" | sed -n 's/.*"chip": *{[^}]*"name": *"\([^"]*\)".*/\1/p')"
  write="$($run --json write --bank 256K-2 "$work/data.hex")" || fail "$bits-bit write failed: $write"
  verify="$($run --json verify --bank 256K-2 "$work/data.hex")" || fail "$bits-bit verify failed: $verify"
  read="$($run --json read --bank 256K-2 "$work/back$bits.hex")" || fail "$bits-bit read failed: $read"
  # A second smart write finds nothing to do.
  again="$($run --json write --bank 256K-2 "$work/data.hex")" || fail "$bits-bit second write failed: $again"
  unset ZELNO_SIM_IMAGE
  crc_write[$bits]="$(json_field crc32 <<<"$write")"
  crc_verify[$bits]="$(json_field crc32 <<<"$verify")"
  crc_read[$bits]="$(json_field crc32 <<<"$read")"
  grep -q '"programmed_bytes": *0[,}]' <<<"$again" || fail "$bits-bit second write programmed again: $again"
  echo "$bits-bit: chip ${chip[$bits]}, CRC-32 write ${crc_write[$bits]} verify ${crc_verify[$bits]} read ${crc_read[$bits]}"
done
[ -n "${crc_write[64]}" ] || fail "no CRC-32 in the 64-bit output"
for kind in crc_write crc_verify crc_read; do
  declare -n crc="$kind"
  [ "${crc[64]}" = "${crc_write[64]}" ] && [ "${crc[32]}" = "${crc_write[64]}" ] ||
    fail "CRC-32 differ: ${kind#crc_} 64-bit ${crc[64]}, 32-bit ${crc[32]}"
done
[ "${chip[64]}" = "${chip[32]}" ] || fail "probe found ${chip[64]} and ${chip[32]}"
cmp "$work/chip64.img" "$work/chip32.img" || fail "the two boards' chips differ"
cmp "$work/back64.hex" "$work/back32.hex" || fail "the two HEX files read back differ"

# 4 GiB and 16 bytes: past 32-bit offsets, refused as longer than the bank, not as unreadable.
truncate -s $((4 * 1024 * 1024 * 1024 + 16)) "$work/huge.bin"
set +e
huge="$(ZELNO_SIM_IMAGE="$work/chip32.img" z32 write --bank 256K-2 "$work/huge.bin" 2>&1)"
rc=$?
set -e
[ $rc -eq 2 ] && grep -q "longer than the bank" <<<"$huge" || fail "32-bit write of a 4 GiB file: exit $rc: $huge"

# The wrong library: each program beside the other one's board library.
mkdir -p "$work/p64" "$work/p32"
cp "$b64/bin/zelno" "$work/p64/" && cp "$b32/bin/libZelno.so" "$work/p64/"
cp "$b32/bin/zelno" "$work/p32/" && cp "$b64/bin/libZelno.so" "$work/p32/"
for pair in "p64 32 64" "p32 64 32"; do
  read -r dir lib own <<<"$pair"
  set +e
  if [ "$own" = 64 ]; then err="$("$work/$dir/zelno" probe 2>&1)"; else err="$(qemu-i386 "$work/$dir/zelno" probe 2>&1)"; fi
  rc=$?
  set -e
  want="zelno: Board library: $work/$dir/libZelno.so is a $lib-bit library and this program is $own-bit; use a $lib-bit build of the program (see README, \"Using a real board\"): "
  [ $rc -eq 4 ] && grep -qF "$want" <<<"$err" || fail "$own-bit program with a $lib-bit library: exit $rc: $err"
  grep -F "$want" <<<"$err" | grep -q "ELFCLASS$lib" || fail "the loader's reason is missing: $err"
done
echo "cross check passed"
