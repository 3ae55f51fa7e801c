#!/usr/bin/env bash
# Installs what is missing, builds, and starts the flasher on the simulated board.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DZELNO_BENCH=OFF
cmake --build build -j"$(nproc)" --target zelno-flasher Zelno
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/bin/zelno-flasher
else
  echo "No display: starting the flasher on a virtual X display (xvfb-run)."
  exec xvfb-run -a -s "-screen 0 1024x800x24" build/bin/zelno-flasher
fi
