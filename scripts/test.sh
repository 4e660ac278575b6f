#!/bin/bash
# Installs what is missing, builds everything with warnings as errors and
# runs every test through CTest. Usage: scripts/test.sh [ctest arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
# Every source laid out as .clang-format says, before anything is built.
sh scripts/check-format.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLOGVIEWER_WERROR=ON
cmake --build "$build" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
runtime=$(mktemp -d /tmp/lv-runtime.XXXXXX)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
# The database tests run against a throwaway PostgreSQL cluster on loopback,
# started here and removed on exit. Without it they skip, except in CI.
source scripts/pg-throwaway.sh
pg_started=0
if pg_up; then
    pg_started=1
elif [ "${CI:-}" = true ]; then
    echo "test.sh: the PostgreSQL test cluster did not start" >&2
    exit 1
else
    echo "test.sh: no PostgreSQL test cluster; its tests will skip" >&2
fi
cleanup() {
    [ "$pg_started" = 1 ] && pg_down
    rm -rf "$runtime"
}
trap cleanup EXIT
cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"
