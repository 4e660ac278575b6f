#!/bin/bash
# Starts each console for real and checks the component's start-up lines in
# its debug log: logview headless, logconsole offscreen and, where xvfb-run
# exists, under Xvfb with a screenshot of its window.
set -u
bin=$1 component=$2 caller=$3
work=$(mktemp -d /tmp/console-smoke.XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config
mkdir -m 700 "$XDG_RUNTIME_DIR"
export QUOR_MACHINE_STORE=$work/machine.reg
printf '[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quor]\n"LogPath"="%s/QUOR_LOG.DBF"\n' "$work" > "$QUOR_MACHINE_STORE"
failed=0

expect_lines() { # name file line...
    local name=$1 file=$2; shift 2
    for line in "$@"; do
        if ! grep -qxF -- "$line" <(sed -E 's/^[0-9-]+ [0-9:.]+ //' "$file"); then
            echo "FAIL $name: missing line '$line'"; echo "--- $file:"; cat "$file"; failed=1
        fi
    done
}

"$bin/logview" --component "$component/liblogviewer.so" --locale 409 2> "$work/logview.err"
rc=$?
[ $rc -eq 0 ] || { echo "FAIL logview exited $rc"; cat "$work/logview.err"; failed=1; }
expect_lines logview "$work/logview.err" "Version 1.0.4" "Initializing component." \
    "Using log file - $work/QUOR_LOG.DBF" "Initializion complete." "Loading data." \
    "Loading data complete." "Starting cleanup." "Component exit."

"$bin/logview" --component "$component/liblogviewer.so" --caller-name XXXXXX 2> "$work/wrong.err"
[ $? -eq 1 ] || { echo "FAIL logview with a wrong caller code should exit 1"; failed=1; }
expect_lines logview-wrong-caller "$work/wrong.err" "Initialization error - 100"

QT_QPA_PLATFORM=offscreen "$bin/logconsole" --component "$component/liblogviewer.so" \
    --debug-log "$work/offscreen.log" --screenshot "$work/offscreen.png" --quit-after 300 \
    > "$work/offscreen.out" 2>&1
rc=$?
[ $rc -eq 0 ] || { echo "FAIL logconsole offscreen exited $rc"; cat "$work/offscreen.out"; failed=1; }
expect_lines logconsole-offscreen "$work/offscreen.log" "Version 1.0.4" \
    "Initializing component." "Initializion complete." "Component exit."
[ -s "$work/offscreen.png" ] || { echo "FAIL logconsole offscreen wrote no screenshot"; failed=1; }

# Help and version need no display at all.
for option in --help --version; do
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/logconsole" $option \
        > "$work/help.out" 2>&1
    rc=$?
    [ $rc -eq 0 ] || { echo "FAIL logconsole $option without a display exited $rc"; cat "$work/help.out"; failed=1; }
    grep -q "logconsole" "$work/help.out" || { echo "FAIL logconsole $option printed nothing"; failed=1; }
done

# A bad tool or row is a usage error that names what is wrong.
usage_case() { # what args...
    local what=$1; shift
    QT_QPA_PLATFORM=offscreen "$bin/logconsole" --component "$component/liblogviewer.so" "$@" \
        > "$work/usage.out" 2>&1
    rc=$?
    [ $rc -eq 2 ] || { echo "FAIL logconsole $what exited $rc, not 2"; cat "$work/usage.out"; failed=1; }
}
usage_case "--run-tool ID_Nope" --run-tool ID_Nope --quit-after 100
grep -q "ID_Log_Clear" "$work/usage.out" || { echo "FAIL the unknown tool's message lists no tools"; cat "$work/usage.out"; failed=1; }
usage_case "--select-row abc" --select-row abc --quit-after 100
usage_case "--select-row 0" --select-row 0 --quit-after 100
usage_case "--quit-after soon" --quit-after soon

# A relative component path is taken from the working folder.
( cd "$(dirname "$component")" &&
  QT_QPA_PLATFORM=offscreen "$bin/logconsole" --component "$(basename "$component")/liblogviewer.so" \
      --debug-log relative.log --quit-after 200 > "$work/relative.out" 2>&1 )
rc=$?
[ $rc -eq 0 ] || { echo "FAIL logconsole with a relative --component exited $rc"; cat "$work/relative.out"; failed=1; }
rm -f "$(dirname "$component")/relative.log"

if command -v xvfb-run > /dev/null && command -v xauth > /dev/null; then
    env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1280x800x24" \
        "$bin/logconsole" --component "$component/liblogviewer.so" \
        --debug-log "$work/xvfb.log" --screenshot "$work/xvfb.png" --quit-after 800 \
        > "$work/xvfb.out" 2>&1
    rc=$?
    [ $rc -eq 0 ] || { echo "FAIL logconsole under Xvfb exited $rc"; cat "$work/xvfb.out"; failed=1; }
    expect_lines logconsole-xvfb "$work/xvfb.log" "Version 1.0.4" "Initializing component." \
        "Initializion complete."
else
    echo "xvfb-run not installed: logconsole ran offscreen only"
fi

[ $failed -eq 0 ] && echo "console smoke: all consoles started"
exit $failed
