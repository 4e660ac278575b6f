#!/bin/bash
# Builds a 1,000,000-record table with eventbus-sim, then measures the local
# store on it (first screen, full read, record count and refresh polls, memory per
# record) and, on the same file, pgdbf and python3-dbfread reading every
# record. Usage: bench/local_store.sh [BUILD_DIR] [RECORDS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
records=${2:-1000000}
cmake --build "$build" -j "$(nproc)" --target eventbus-sim bench_local_store > /dev/null
work=$(mktemp -d /tmp/bench-store.XXXXXX)
trap 'rm -rf "$work"' EXIT

echo "== creating $records records"
/usr/bin/time -f "eventbus-sim: %e s, %M KB peak" \
    "$build/stage/bin/eventbus-sim" --dir "$work" --count "$records" --seed 7 \
    --start 2024-01-01T00:00:00 --quiet

echo "== local store"
BENCH_TABLE=$work/QUOR_LOG.DBF "$build/bench/bench_local_store" --benchmark_counters_tabular=true

echo "== pgdbf, every record with memos"
/usr/bin/time -f "pgdbf: %e s, %M KB peak" pgdbf -m "$work/QUOR_LOG.FPT" "$work/QUOR_LOG.DBF" > /dev/null

echo "== python3-dbfread, every record"
/usr/bin/time -f "dbfread: %e s, %M KB peak" /usr/bin/python3 -c '
import sys, dbfread
n = 0
for r in dbfread.DBF(sys.argv[1], encoding="cp1252", ignore_missing_memofile=False):
    n += 1
print(n, "records")' "$work/QUOR_LOG.DBF"
