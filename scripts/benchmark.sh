#!/usr/bin/env bash
# Prints the cost of one call of the 32-bit and 64-bit DLLs under Wine next
# to a bare loop of the registry calls its answer needs, then one summary
# table. Takes a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
source scripts/wine-session.sh

wine_session_start
results=$(mktemp)
trap 'rm -f "$results"; wine_session_end' EXIT
for preset in mingw-x86 mingw-x64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" --target pluvenor_benchmark >/dev/null
  echo "== $preset =="
  (cd "build/$preset/bin" && ../../../cmake/wine-run.sh ./pluvenor_benchmark.exe) | tee -a "$results"
done

echo
echo "== Summary =="
printf '%-8s %-9s %-8s %12s %12s %7s\n' arch subkeys matches "call (us)" "bare (us)" ratio
grep -E '^(x86|x64) ' "$results"
grep -E '^ten times' "$results" | paste -d' ' <(printf 'x86:\nx64:\n') -
echo "A ratio of 1.00 means a call costs exactly the registry work its answer needs:"
echo "one walk of the Services key and one open and query per match."
echo "These are Wine timings on Linux, not Windows timings; compare the ratios, not the times."
