#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the core, the
# simulated board and the window, the install checks (an install into a scratch prefix
# and the .deb), the core again under AddressSanitizer and UndefinedBehaviorSanitizer,
# the fuzzers for a bounded time, and the benchmarks once.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test
jobs="$(nproc)"
fuzz_seconds="${ZELNO_FUZZ_SECONDS:-30}"

echo "== build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DZELNO_BENCH=ON >/dev/null
cmake --build build -j"$jobs"

echo "== core and simulated board under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DZELNO_CORE_ONLY=ON -DZELNO_SANITIZE=ON \
      -DZELNO_BENCH=OFF -DBUILD_TESTING=ON >/dev/null
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -L core --output-on-failure -j"$jobs" --timeout 600

echo "== fuzzers (${fuzz_seconds} s each)"
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELNO_FUZZ=ON \
      -DBUILD_TESTING=OFF -DZELNO_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$jobs"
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

echo "== benchmarks (one short pass)"
for bench in build/bin/*Bench; do
  [ -x "$bench" ] || continue
  "$bench" --benchmark_min_time=0.2 2>&1 | tail -n 40
done

echo "== all tests"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600
