#!/usr/bin/env bash
# Loads, calls and unloads the 32-bit and 64-bit DLLs under Wine CYCLES times
# (10000 by default), then calls one loaded DLL as often, and prints what the
# process lost: committed private memory and TLS indexes. A few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
cycles=${1:-10000}
scripts/install-deps.sh windows
source scripts/wine-session.sh
wine_session_start

for preset in mingw-x86 mingw-x64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" --target pluvenor_reload_cycles >/dev/null
  echo "== $preset =="
  (cd "build/$preset/bin" && ../../../cmake/wine-run.sh ./pluvenor_reload_cycles.exe "$cycles" 256)
done
scripts/print-elapsed.sh scripts/reload-cycles.sh "$SECONDS"
