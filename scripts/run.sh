#!/usr/bin/env bash
# Installs what is missing, builds the window and the command line, and starts the window
# on the simulated board.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DZELNO_BENCH=OFF
cmake --build build -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target zelno-flasher zelno Zelno
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/bin/zelno-flasher
fi
# No display: a virtual X display whose key lies at a known place, so that another
# terminal can look at it.
auth="$PWD/build/virtual-display.xauth"
export ZELNO_RUN_XAUTHORITY="$auth"
exec xvfb-run -a -f "$auth" -s "-screen 0 1024x800x24" bash -c '
  echo "No display: the flasher runs on the virtual X display $DISPLAY (Xvfb)."
  echo "To see it, take a screenshot from another terminal:"
  echo "  export XAUTHORITY=$ZELNO_RUN_XAUTHORITY"
  echo "  DISPLAY=$DISPLAY import -window root shot.png"
  echo "Ctrl-C here closes it."
  unset ZELNO_RUN_XAUTHORITY
  exec build/bin/zelno-flasher'
