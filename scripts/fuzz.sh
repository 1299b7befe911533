#!/usr/bin/env bash
# Builds every fuzz target and runs each for SECONDS (60 by default), all at
# once, starting from the seed corpus in fuzz/corpus. Prints each target's
# executions, coverage and findings, then "N targets, M findings".
# Findings (crash, leak, timeout and oom inputs) are kept in build/fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/install-deps.sh fuzz

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" >/dev/null

targets=(home_fuzz scan_fuzz call_fuzz)
work=$(mktemp -d /tmp/pluvenor-fuzz.XXXXXX)
trap 'rm -rf "$work"' EXIT
findings_dir=build/fuzz/findings
mkdir -p "$findings_dir"

declare -A pids
for target in "${targets[@]}"; do
  mkdir -p "$work/$target"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build/fuzz/bin/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$findings_dir/$target-" "$work/$target" "fuzz/corpus/$target" \
    >"$work/$target.log" 2>&1 &
  pids[$target]=$!
done
declare -A status
for target in "${targets[@]}"; do
  status[$target]=0
  wait "${pids[$target]}" || status[$target]=$?
done

total=0
for target in "${targets[@]}"; do
  log="$work/$target.log"
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  cov=$(grep -oE '#[0-9]+.*cov: [0-9]+' "$log" | tail -1 | grep -oE 'cov: [0-9]+' | grep -oE '[0-9]+' || echo "?")
  found=$(find "$findings_dir" -maxdepth 1 -name "$target-*" -newer "$work" | wc -l)
  # A run that ended abnormally counts even if it left no input behind.
  if [[ ${status[$target]} -ne 0 && $found -eq 0 ]]; then found=1; fi
  total=$((total + found))
  printf '%-10s %10s executions, coverage %5s edges, %d findings\n' "$target" "$runs" "$cov" "$found"
  if [[ $found -ne 0 ]]; then grep -E 'ERROR|SUMMARY|artifact|No such' "$log" | head -5 | sed 's/^/    /'; fi
done
echo "${#targets[@]} targets, $total findings"
scripts/print-elapsed.sh scripts/fuzz.sh "$SECONDS"
