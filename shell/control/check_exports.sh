#!/bin/sh
# Fails unless the control library's exported symbols are exactly the four
# entry points of a control library (the linker's own markers aside).
set -eu
found=$(nm -D --defined-only "$1" | awk '$3 !~ /^(__bss_start|_edata|_end)$/ {print $3}' | sort | tr '\n' ' ')
expected="DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer "
if [ "$found" != "$expected" ]; then
    echo "exported: $found" >&2
    exit 1
fi
