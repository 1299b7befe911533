#!/usr/bin/env bash
# Prints the cost of one call of the 32-bit and 64-bit DLLs under Wine next
# to a bare loop of the wide registry calls its answer needs, with the ratio
# of the baseline DLL (built from BASELINE, see build-baseline-dll.sh) beside it;
# then how many calls of each fail while keys come and go deep below
# Services; then one summary table, and how long it all took.
#
#   scripts/benchmark.sh [BASELINE]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-baseline-dll.sh "$@"
source scripts/wine-session.sh

wine_session_start
results=$(mktemp)
trap 'rm -f "$results"; wine_session_end' EXIT
for preset in mingw-x86 mingw-x64; do
  arch=${preset#mingw-}
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" --target pluvenor_benchmark >/dev/null
  echo "== $preset =="
  (cd "build/$preset/bin" &&
    ../../../cmake/wine-run.sh ./pluvenor_benchmark.exe --baseline "..\\..\\baseline\\dist\\$arch\\pluvenor.dll") |
    tee -a "$results"
done

echo
echo "== Summary =="
printf '%-8s %-9s %-8s %12s %12s %7s %14s\n' arch subkeys matches "call (us)" "bare (us)" ratio "baseline ratio"
grep -E '^(x86|x64) +[0-9]+ +[0-9]+ +[0-9.]+ ' "$results" || true
grep -E '^ten times' "$results" | paste -d' ' <(printf 'x86:\nx64:\n') -
echo
printf '%-8s %-14s %-10s %8s %8s %8s %8s %8s\n' arch changes/s dll calls failed "failed %" wrong ms/call
grep -E '^(x86|x64) +[0-9]+ +(this|baseline) ' "$results" || true
echo "A ratio of 1.00 means a call costs exactly the registry work its answer needs:"
echo "one walk of the Services key and one open and query per match."
echo "These are Wine timings on Linux, not Windows timings; compare the ratios, not the times."
scripts/print-elapsed.sh scripts/benchmark.sh "$SECONDS"
