#!/bin/bash
# The whole logview process listing the newest 50 rows of a 1,000,000-record
# local log, beside pgdbf converting the same table. Builds the table with
# eventbus-sim in a temporary folder and points a machine store file at it.
# Usage: bench/logview_list.sh [BUILD_DIR] [RECORDS] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
records=${2:-1000000}
runs=${3:-5}
cmake --build "$build" -j "$(nproc)" --target eventbus-sim logview logviewer > /dev/null
work=$(mktemp -d /tmp/bench-logview.XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config HOME=$work/home
mkdir -m 700 "$XDG_RUNTIME_DIR"; mkdir "$XDG_CONFIG_HOME" "$HOME"
# A component folder of its own, so that its options.ini and layouts are the
# bench's.
cp -r "$build/stage/lib/quor/logviewer" "$work/component"
rm -f "$work/component/options.ini" "$work/component/grid.dat" "$work/component/grid2.dat"

echo "== creating $records records"
/usr/bin/time -f "eventbus-sim: %e s, %M KB peak" \
    "$build/stage/bin/eventbus-sim" --dir "$work/log" --count "$records" --seed 7 \
    --start 2024-01-01T00:00:00 --quiet
printf '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n"LogPath"="%s/log/QUOR_LOG.DBF"\n' "$work" \
    > "$work/machine.reg"

logview=("$build/stage/bin/logview" list --limit 50 --component-dir "$work/component"
         --machine-store "$work/machine.reg")
"${logview[@]}" > "$work/list.tsv"
lines=$(wc -l < "$work/list.tsv")
[ "$lines" -eq 51 ] || { echo "logview printed $lines lines, expected 51"; exit 1; }

echo "== logview list --limit 50 (whole process), $runs runs"
for i in $(seq "$runs"); do
    /usr/bin/time -f "logview list --limit 50: %e s, %M KB peak" "${logview[@]}" > /dev/null
done

echo "== pgdbf, the whole table with memos"
if command -v pgdbf > /dev/null; then
    /usr/bin/time -f "pgdbf: %e s, %M KB peak" \
        pgdbf -m "$work/log/QUOR_LOG.FPT" "$work/log/QUOR_LOG.DBF" > /dev/null
else
    echo "pgdbf not installed (apt-get install pgdbf)"
fi
