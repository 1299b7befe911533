#!/usr/bin/env bash
# Prints the cost of one call of the 32-bit and 64-bit DLLs under Wine next
# to a bare loop of the same registry calls. Takes a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/wine-session.sh

for preset in mingw-x86 mingw-x64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" --target pluvenor_benchmark
  echo "== $preset =="
  (cd "build/$preset/bin" && ../../../cmake/wine-run.sh ./pluvenor_benchmark.exe)
done
