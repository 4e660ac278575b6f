#!/bin/bash
# Installs what is missing, builds, lays out a demo (a component folder with
# its options.ini, a machine store file and a generated local log that the
# event simulator keeps appending to) and starts the console on it.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
sh scripts/install-deps.sh
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j "$(nproc)" --target logviewer logconsole logview eventbus-sim

stage=$top/$build/stage
component_src=$(dirname "$(find "$stage" -name liblogviewer.so | head -n 1)")
demo=$top/demo
mkdir -p "$demo/log"
rm -rf "$demo/component"
cp -r "$component_src" "$demo/component"
# Saved list layouts belong to whoever ran the component; the demo starts
# from the lists' own.
rm -f "$demo/component/grid.dat" "$demo/component/grid2.dat"
[ -f "$demo/options.ini" ] || cat > "$demo/options.ini" <<'INI'
[General]
MaxRead=10000
Refresh=2
Resort=1
INI
cp "$demo/options.ini" "$demo/component/options.ini"
[ -f "$demo/registry.reg" ] || cat > "$demo/registry.reg" <<REG
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]
"ConsolePath"="$demo"
"LogPath"="$demo/log/QUOR_LOG.DBF"

[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor\\LogViewer]
"Type"="1"
REG
export QUOR_MACHINE_STORE=$demo/registry.reg

sim=$stage/bin/eventbus-sim
if [ ! -f "$demo/log/QUOR_LOG.DBF" ]; then
    "$sim" --dir "$demo/log" --count 5000 --seed 1
fi
# One appended event in ten arrives late, as from an agent that was offline.
"$sim" --dir "$demo/log" --rate 0.5 --late 0.1 --forever --quiet &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true' EXIT

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "run-demo: no display. Run it on a desktop, or headless with:" >&2
    echo "  QT_QPA_PLATFORM=offscreen scripts/run-demo.sh --screenshot demo/console.png --quit-after 3000" >&2
    exit 1
fi
"$stage/bin/logconsole" --component "$demo/component/liblogviewer.so" \
    --debug-log "$demo/debug.log" "$@"
