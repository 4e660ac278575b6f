#!/bin/bash
# Every row of a 1,000,000-record local log, side by side on the same files
# in one run:
#   - logview list (whole process, MaxRead 0) against pgdbf converting the
#     same table with its memo file;
#   - the store reading all nine shown values in bulk against cat of the
#     files;
#   - logview export --format csv against logview list;
#   - the peak memory of each process;
#   - a sort of the local list on Category over 100,000 rows.
# Needs pgdbf (apt-get install pgdbf) and GNU time (/usr/bin/time).
# Usage: bench/throughput.sh [BUILD_DIR] [RECORDS] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
records=${2:-1000000}
runs=${3:-3}
for tool in pgdbf /usr/bin/time; do
    command -v "$tool" > /dev/null || { echo "needs $tool (apt-get install pgdbf time)"; exit 1; }
done
cmake --build "$build" -j "$(nproc)" --target eventbus-sim logview logviewer bench_local_store > /dev/null
work=$(mktemp -d /tmp/bench-throughput.XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config HOME=$work/home
mkdir -m 700 "$XDG_RUNTIME_DIR"; mkdir "$XDG_CONFIG_HOME" "$HOME"
cp -r "$build/stage/lib/quor/logviewer" "$work/component"
rm -f "$work/component/grid.dat" "$work/component/grid2.dat"
# Every record in the list, not the newest 10,000.
printf '[General]\r\nMaxRead=0\r\n' > "$work/component/options.ini"

echo "== creating $records records"
/usr/bin/time -f "eventbus-sim: %e s, %M KB peak" \
    "$build/stage/bin/eventbus-sim" --dir "$work/log" --count "$records" --seed 7 \
    --start 2024-01-01T00:00:00 --quiet
printf '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n"LogPath"="%s/log/QUOR_LOG.DBF"\n' "$work" \
    > "$work/machine.reg"
table=$work/log/QUOR_LOG.DBF
memo=$work/log/QUOR_LOG.FPT
ls -l "$table" "$memo"

logview=("$build/stage/bin/logview" --component-dir "$work/component"
         --machine-store "$work/machine.reg")
"${logview[@]}" list > "$work/list.tsv"
lines=$(wc -l < "$work/list.tsv")
[ "$lines" -eq $((records + 1)) ] || { echo "logview printed $lines lines, expected $((records + 1))"; exit 1; }
rm -f "$work/list.tsv"

# The files' pages in memory first, so that every command reads them alike.
cat "$table" "$memo" > /dev/null

echo "== side by side, $runs rounds (seconds wall, KB peak)"
for i in $(seq "$runs"); do
    /usr/bin/time -f "cat of both files:             %e s, %M KB peak" cat "$table" "$memo" > /dev/null
    /usr/bin/time -f "pgdbf -s cp1252 -m:            %e s, %M KB peak" \
        pgdbf -s cp1252 -m "$memo" "$table" > /dev/null
    /usr/bin/time -f "logview list:                  %e s, %M KB peak" \
        "${logview[@]}" list > /dev/null
    /usr/bin/time -f "logview list --format json:    %e s, %M KB peak" \
        "${logview[@]}" list --format json > /dev/null
    /usr/bin/time -f "logview export --format csv:   %e s, %M KB peak" \
        "${logview[@]}" export --format csv > /dev/null
    /usr/bin/time -f "logview export --format json:  %e s, %M KB peak" \
        "${logview[@]}" export --format json > /dev/null
done

echo "== the store in bulk, and the sort on Category of 100,000 rows"
BENCH_TABLE=$table "$build/bench/bench_local_store" --benchmark_counters_tabular=true \
    --benchmark_filter='ReadEveryRecord|Sort'
