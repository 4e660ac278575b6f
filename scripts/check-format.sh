#!/bin/sh
# Checks that every C++ source is laid out as .clang-format says.
# Usage: scripts/check-format.sh [--fix]
set -eu
cd "$(dirname "$0")/.."
formatter=clang-format-14
command -v "$formatter" >/dev/null 2>&1 || formatter=clang-format
if git rev-parse --git-dir >/dev/null 2>&1; then
    files=$(git ls-files '*.cpp' '*.h' '*.cpp.in')
else
    files=$(find apps bench src tests \( -name '*.cpp' -o -name '*.h' -o -name '*.cpp.in' \) -print)
fi
if [ "${1:-}" = --fix ]; then
    echo "$files" | xargs "$formatter" -i
else
    echo "$files" | xargs "$formatter" --dry-run -Werror
fi
