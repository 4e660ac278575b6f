#!/bin/bash
# Builds one fuzz target with the preset fuzz (clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer) and runs it for SECONDS
# seconds, 0 for no time limit. Further arguments go to libFuzzer
# (-runs=N, -jobs=N, -workers=N, -dict=FILE, ...).
#
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
#   scripts/fuzz.sh list                  the targets
#
# The checked-in corpus (fuzz/corpus/TARGET) is read, never written: new
# inputs go to BUILD/fuzz/work/TARGET, and an input that breaks a property
# or the sanitizers to BUILD/fuzz/artifacts/TARGET/ (crash-..., oom-...,
# timeout-...). Copy one into fuzz/reproducers/TARGET/ with the fix of what
# it found: every build's tests replay those. BUILD_DIR sets the build folder
# (default build-fuzz), JOBS the build's parallel jobs (default 6).
set -euo pipefail
cd "$(dirname "$0")/.."
targets=$(sed -n '/^set(LOGVIEWER_FUZZ_TARGETS/,/^)/{/^  /p}' fuzz/targets.cmake | tr -d ' ')
if [ "${1:-}" = list ]; then
    echo "$targets"
    exit 0
fi
if [ $# -lt 2 ] || ! grep -qx -- "$1" <<<"$targets" || ! [[ $2 =~ ^[0-9]+$ ]]; then
    echo "usage: $0 TARGET SECONDS [libFuzzer options...]; targets:" $targets >&2
    exit 2
fi
target=$1
seconds=$2
shift 2
build=${BUILD_DIR:-build-fuzz}
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if ! command -v clang++ >/dev/null; then
    echo "$0: clang++ is missing; scripts/install-deps.sh installs it" >&2
    exit 1
fi
cmake --preset fuzz -B "$build" "${launcher[@]}" >/dev/null
cmake --build "$build" --target "fuzz_$target" -j "${JOBS:-6}"
work=$build/fuzz/work/$target
artifacts=$build/fuzz/artifacts/$target
mkdir -p "$work" "$artifacts"
export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$@" "$work" "fuzz/corpus/$target"
