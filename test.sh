#!/usr/bin/env bash
# Every test, native and Java, through one ctest run.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

jobs=$(nproc)
root=$(pwd)

# The sanitizer build's tests are pulled into the default tree's ctest run.
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
cmake --preset default -DPLUVENOR_INCLUDE_TEST_TREES="$root/build/asan" >/dev/null
cmake --build --preset default -j "$jobs"

ctest --preset default -j "$jobs" "$@"
