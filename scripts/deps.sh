#!/usr/bin/env bash
# Installs the Debian 12 packages the flasher needs to build, run and test.
# Usage: scripts/deps.sh run|test
set -euo pipefail
packages=(cmake make g++ qt6-base-dev libgl1-mesa-dev libxkbcommon-dev)
if [ "${1:-run}" = test ]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev clang-14 libclang-rt-14-dev)
fi
if [ -z "${DISPLAY:-}" ] || [ "${1:-run}" = test ]; then
  packages+=(xvfb xauth)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
