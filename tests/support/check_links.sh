#!/bin/sh
# Usage: check_links.sh PROGRAM LIBRARY...
# Fails, naming them, when PROGRAM loads any of the libraries (names as ldd
# prints them, without the version: libQt6Widgets), and when ldd cannot
# read it.
set -u
program=$1
shift
loaded=$(ldd "$program") || { echo "FAIL: ldd cannot read $program"; exit 1; }
failed=0
for library in "$@"; do
    if printf '%s\n' "$loaded" | grep -q "^[[:space:]]*$library\.so"; then
        echo "FAIL: $program loads $library"
        failed=1
    fi
done
[ "$failed" = 0 ] && echo "$program loads none of: $*"
exit "$failed"
