#!/bin/bash
# Installs what is missing, builds everything with warnings as errors and
# runs every test through CTest. Usage: scripts/test.sh [ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLOGVIEWER_WERROR=ON
cmake --build "$build" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
runtime=$(mktemp -d /tmp/lv-runtime.XXXXXX)
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
