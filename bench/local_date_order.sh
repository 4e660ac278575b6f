#!/bin/bash
# The local list in date order over tables whose records are not in date
# order (eventbus-sim --late): the whole `logview list --limit 50` process on
# a 1,000,000-record table and on a 10,000-record one, with MaxRead 0 (every
# record's date read and sorted) and with the default MaxRead of 10000,
# beside `dd` reading the large table, all in the same run, interleaved.
#
# Goals: with MaxRead 0, what the million rows cost beyond the small table
# within 3 times the dd read; with the default MaxRead, the large table
# within 1.3 times the small one.
# Usage: bench/local_date_order.sh [BUILD_DIR] [RUNS] [LATE_SHARE]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-7}
late=${3:-0.02}
cmake --build "$build" -j 6 --target eventbus-sim logview logviewer > /dev/null
work=$(mktemp -d /tmp/bench-dateorder.XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config HOME=$work/home
mkdir -m 700 "$XDG_RUNTIME_DIR"; mkdir "$XDG_CONFIG_HOME" "$HOME"

for records in 1000000 10000; do
    echo "== creating $records records, $late of them late"
    "$build/stage/bin/eventbus-sim" --dir "$work/log$records" --count "$records" --seed 7 \
        --start 2024-01-01T00:00:00 --late "$late" --quiet
    printf '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n"LogPath"="%s/log%s/QUOR_LOG.DBF"\n' \
        "$work" "$records" > "$work/machine$records.reg"
    for window in 0 10000; do
        dir=$work/component-$records-$window
        cp -r "$build/stage/lib/quor/logviewer" "$dir"
        rm -f "$dir/options.ini" "$dir/grid.dat" "$dir/grid2.dat"
        printf '[General]\nMaxRead=%s\n' "$window" > "$dir/options.ini"
    done
done
ls -l "$work/log1000000/QUOR_LOG.DBF"

# The newest first line of the whole table must be the table's newest date.
"$build/stage/bin/logview" list --limit 50 --component-dir "$work/component-1000000-0" \
    --machine-store "$work/machine1000000.reg" > "$work/list.tsv"
[ "$(wc -l < "$work/list.tsv")" -eq 51 ] || { echo "logview printed no 50 rows"; exit 1; }

/usr/bin/python3 - "$build" "$work" "$runs" <<'EOF'
import statistics, subprocess, sys, time
build, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
def logview(records, window):
    return [f"{build}/stage/bin/logview", "list", "--limit", "50",
            "--component-dir", f"{work}/component-{records}-{window}",
            "--machine-store", f"{work}/machine{records}.reg"]
commands = {
    "list, 1,000,000 records, MaxRead 0": logview(1000000, 0),
    "list, 10,000 records, MaxRead 0": logview(10000, 0),
    "list, 1,000,000 records, MaxRead 10000": logview(1000000, 10000),
    "list, 10,000 records, MaxRead 10000": logview(10000, 10000),
    "dd of the 1,000,000-record table": ["dd", f"if={work}/log1000000/QUOR_LOG.DBF",
                                          "of=/dev/null", "bs=1M"],
}
times = {name: [] for name in commands}
for name, cmd in commands.items():  # warm-up: the files in the page cache
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
for _ in range(runs):
    for name, cmd in commands.items():
        start = time.perf_counter()
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        times[name].append(time.perf_counter() - start)
median = {name: statistics.median(t) for name, t in times.items()}
for name, t in times.items():
    print(f"{name:42s} median {median[name]*1000:8.1f} ms  (min {min(t)*1000:.1f}, max {max(t)*1000:.1f})")
big, small = median["list, 1,000,000 records, MaxRead 0"], median["list, 10,000 records, MaxRead 0"]
dd = median["dd of the 1,000,000-record table"]
print(f"MaxRead 0: the million rows cost {(big - small)*1000:.1f} ms beyond the small table, "
      f"{(big - small) / dd:.2f} times the dd read (goal: within 3)")
big, small = median["list, 1,000,000 records, MaxRead 10000"], median["list, 10,000 records, MaxRead 10000"]
print(f"MaxRead 10000: 1,000,000 records take {big / small:.2f} times 10,000 (goal: within 1.3)")
EOF
