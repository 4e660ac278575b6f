#!/bin/bash
# Usage: check_source_lists.sh SOURCE_DIR
# The build lists its files by name, so a file that no list names is
# silently left out. Fails, naming them, for each source or header under
# src/, apps/, tests/ and bench/ that no CMakeLists.txt or .cmake file names,
# and for each tests*.cmake or bench/*.cmake file that its folder's
# CMakeLists.txt does not include.
set -u
cd "$1" || exit 1
failed=0
mapfile -t lists < <(find src apps tests bench -name CMakeLists.txt -o -name '*.cmake')
while IFS= read -r file; do
    if ! grep -qF -- "$(basename "$file")" "${lists[@]}"; then
        echo "FAIL: no build list names $file"
        failed=1
    fi
done < <(find src apps tests bench \( -name '*.cpp' -o -name '*.h' \) | sort)
for file in tests/*/tests*.cmake; do
    if ! grep -qxF "include(${file#tests/})" tests/CMakeLists.txt; then
        echo "FAIL: tests/CMakeLists.txt does not include $file"
        failed=1
    fi
done
for file in bench/*.cmake; do
    if ! grep -qxF "include(${file#bench/})" bench/CMakeLists.txt; then
        echo "FAIL: bench/CMakeLists.txt does not include $file"
        failed=1
    fi
done
[ "$failed" = 0 ] && echo "every source, header and test list is named by the build"
exit "$failed"
