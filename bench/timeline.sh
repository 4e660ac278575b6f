#!/bin/bash
# Builds a 1,000,000-record table with eventbus-sim, then measures the
# timeline of a list of all of it: the first count of every row, the count
# of the rows a refresh adds, and painting the strip.
# Usage: bench/timeline.sh [BUILD_DIR] [RECORDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
records=${2:-1000000}
cmake --build "$build" -j 6 --target eventbus-sim bench_timeline > /dev/null
work=$(mktemp -d /tmp/bench-timeline.XXXXXX)
trap 'rm -rf "$work"' EXIT

echo "== creating $records records"
"$build/stage/bin/eventbus-sim" --dir "$work" --count "$records" --seed 7 \
    --start 2024-01-01T00:00:00 --quiet

echo "== timeline"
BENCH_TABLE=$work/QUOR_LOG.DBF "$build/bench/bench_timeline" --benchmark_counters_tabular=true
