#!/usr/bin/env bash
# Every test through one ctest run: the Linux library with its JVM tests and
# valgrind, the same native tests under the sanitizers, a few seconds of each
# fuzz target over its corpus, and both Windows DLLs under Wine.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
source scripts/wine-session.sh

jobs=$(nproc)
root=$(pwd)
trees=()
for preset in asan fuzz mingw-x86 mingw-x64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  trees+=("$root/build/$preset")
done

# The other trees' tests are pulled into the default tree's ctest run.
cmake --preset default -DPLUVENOR_INCLUDE_TEST_TREES="$(IFS=';'; echo "${trees[*]}")" >/dev/null
cmake --build --preset default -j "$jobs"

ctest --preset default -j "$jobs" "$@"
