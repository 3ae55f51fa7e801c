#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the core, the
# simulated board and the window, the install checks (an install into a scratch prefix
# and the .deb), the core again under AddressSanitizer and UndefinedBehaviorSanitizer,
# the fuzzers for a bounded time, and the benchmarks once. Then the legs for other targets:
# everything again on Qt 5.15, a 32-bit (i386) build of core, command line and simulated
# board run under qemu-i386 against the 64-bit one, and Windows (scripts/windows.sh run:
# mingw-w64 with Qt 5.15 built once from Debian's source, every test under Wine, the zip).
# Compiles go through ccache (scripts/ccache.sh), its cache outside the clone.
# ZELNO_QUICK=1 leaves those three legs out.
set -euo pipefail
cd "$(dirname "$0")/.."
quick="${ZELNO_QUICK:-0}"
if [ "$quick" = 1 ]; then
  scripts/deps.sh test
else
  scripts/deps.sh test cross
fi
jobs="$(nproc)"
cache="${ZELNO_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/zelno-flasher}"
source scripts/ccache.sh
fuzz_seconds="${ZELNO_FUZZ_SECONDS:-30}"
leg_start=$SECONDS
# Ends the leg that ran since the last call: its time in the log.
leg_done() {
  echo "-- $1: $((SECONDS - leg_start)) s"
  leg_start=$SECONDS
}
# Configures and builds the fuzzers with clang in folder $1; more cmake options may follow.
build_fuzzers() {
  local dir="$1"
  shift
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELNO_FUZZ=ON \
        -DBUILD_TESTING=OFF -DZELNO_BENCH=OFF "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
}

echo "== build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DZELNO_BENCH=ON >/dev/null
cmake --build build -j"$jobs"
leg_done "build"

# A flasher window holds port 0x378 in the machine's own lock folder for the whole run, as
# a user's window may: every test and check keeps to folders of its own and never meets it.
# Its chip is in memory only, so the user's simulated chip is not touched either.
holder_log="build/port-holder.log"
ZELNO_SIM_IMAGE= QT_QPA_PLATFORM=offscreen build/bin/zelno-flasher >"$holder_log" 2>&1 &
holder=$!
stop_holder() {
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
}
trap stop_holder EXIT
held=0
for _ in $(seq 100); do
  set +e
  ZELNO_SIM_IMAGE= build/bin/zelno --quiet probe >/dev/null 2>&1
  rc=$?
  set -e
  if [ $rc -eq 6 ]; then held=1; break; fi
  sleep 0.1
done
if [ $held = 0 ]; then
  echo "test.sh: the flasher window (process $holder) did not take port 0x378; see $holder_log" >&2
  exit 1
fi
echo "-- a flasher window (process $holder) holds port 0x378 in the machine's lock folder while the tests run"

echo "== core and simulated board under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DZELNO_CORE_ONLY=ON -DZELNO_SANITIZE=ON \
      -DZELNO_BENCH=OFF -DBUILD_TESTING=ON >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -L core --output-on-failure -j"$jobs" --timeout 600
leg_done "sanitizers"

echo "== fuzzers (${fuzz_seconds} s each)"
build_fuzzers build-fuzz
for fuzzer in build-fuzz/bin/*Fuzz; do
  [ -x "$fuzzer" ] || continue
  name="$(basename "$fuzzer")"
  corpus="build-fuzz/corpus-$name"
  mkdir -p "$corpus"
  [ -d "fuzz/seeds/$name" ] && cp -n fuzz/seeds/"$name"/* "$corpus"/ 2>/dev/null || true
  echo "-- $name"
  # The loaders write their input to a file first: keep that off the disk.
  TMPDIR="$( [ -d /dev/shm ] && [ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")" \
  "$fuzzer" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus" 2>&1 | tail -n 12
done
leg_done "fuzzers"

echo "== benchmarks (one short pass)"
# The benchmarks' simulated chip in memory: the user's kept chip is neither read nor written.
for bench in build/bin/*Bench; do
  [ -x "$bench" ] || continue
  ZELNO_SIM_IMAGE= "$bench" --benchmark_min_time=0.2 2>&1 | tail -n 40
done

leg_done "benchmarks"

echo "== all tests"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600
leg_done "tests"

if [ "$quick" = 1 ]; then
  echo "== ZELNO_QUICK=1: the Qt 5.15, 32-bit and Windows legs are left out"
  exit 0
fi

echo "== Qt 5.15: everything built and every test; the benchmarks and fuzzers built and run once"
cmake -S . -B build-qt5 -DZELNO_QT=5 -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DZELNO_BENCH=ON >/dev/null
cmake --build build-qt5 -j"$jobs"
ctest --test-dir build-qt5 --output-on-failure -j"$jobs" --timeout 600
# Their figures count on Qt 6 only; here they must build and run.
for bench in build-qt5/bin/*Bench; do
  [ -x "$bench" ] || continue
  ZELNO_SIM_IMAGE= "$bench" --benchmark_min_time=0.01 >/dev/null
done
build_fuzzers build-qt5-fuzz -DZELNO_QT=5
for fuzzer in build-qt5-fuzz/bin/*Fuzz; do
  [ -x "$fuzzer" ] || continue
  name="$(basename "$fuzzer")"
  # The seeds once each: the fuzzer links and runs.
  "$fuzzer" -runs=0 -rss_limit_mb=2048 "fuzz/seeds/$name" 2>&1 | tail -n 1
done
leg_done "Qt 5.15"

echo "== 32-bit (i386, Qt 5.15): core, command line and simulated board; core tests under qemu-i386"
cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake -DZELNO_QT=5 -DZELNO_CORE_ONLY=ON \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON -DZELNO_BENCH=OFF >/dev/null
cmake --build build-i386 -j"$jobs" --target zelno Zelno zelno_core_tests zelno_sim_tests
ctest --test-dir build-i386 -L core --output-on-failure -j"$jobs" --timeout 600
scripts/cross-check.sh build build-i386
leg_done "32-bit"

echo "== Windows (mingw-w64, Qt 5.15 built from Debian's source and cached): every target, every test under Wine, the zip"
scripts/windows.sh run
leg_done "Windows"
