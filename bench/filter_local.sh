#!/bin/bash
# Builds a 1,000,000-record table with eventbus-sim, then times the local
# list's text filter on it (first screen of matches, whole scan; the text is
# looked for in the nine columns and in every pair of the memo) and, on the
# same file, the pipeline a user would otherwise run, which also reads the
# memos:
#   pgdbf -s cp1252 -m QUOR_LOG.FPT QUOR_LOG.DBF | grep -ci TEXT
# The two counts differ only by records whose memo holds the text in a
# pair's name or in the markup, which grep counts and the filter does not.
# Usage: bench/filter_local.sh [BUILD_DIR] [RECORDS] [TEXT] [TABLE_DIR]
# With TABLE_DIR, the table there is used (and kept) if it exists.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
records=${2:-1000000}
text=${3:-Kowalski}
cmake --build "$build" -j 6 --target eventbus-sim bench_filter > /dev/null
if [ -n "${4:-}" ]; then
    work=$4
    mkdir -p "$work"
else
    work=$(mktemp -d /tmp/bench-filter.XXXXXX)
    trap 'rm -rf "$work"' EXIT
fi

if [ ! -e "$work/QUOR_LOG.DBF" ]; then
    echo "== creating $records records"
    "$build/stage/bin/eventbus-sim" --dir "$work" --count "$records" --seed 7 \
        --start 2024-01-01T00:00:00 --quiet
fi

echo "== the list's filter, text \"$text\""
BENCH_TABLE=$work/QUOR_LOG.DBF BENCH_TEXT=$text "$build/bench/bench_filter" \
    --benchmark_counters_tabular=true

echo "== pgdbf | grep -ci, three runs (the count, then the time)"
for run in 1 2 3; do
    /usr/bin/time -f "pgdbf | grep: %e s" sh -c \
        'pgdbf -s cp1252 -m "$1/QUOR_LOG.FPT" "$1/QUOR_LOG.DBF" | grep -ci "$2"' sh "$work" "$text"
done
