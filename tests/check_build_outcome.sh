#!/usr/bin/env bash
# What ./build.sh showed and how it ends, in a clone it has built: its log
# has every sample's row in both Wine demos, and each demo's inspect run
# answered. Then, with the x86 inspect tool made unable to start, two runs
# at once: the second waits for the first, and both exit non-zero, the demo
# saying why.
#
#   check_build_outcome.sh CLONE BUILD_LOG
set -euo pipefail
clone=$1
log=$2
status=0
fail() { echo "FAIL: $*"; status=1; }

for arch in x64 x86; do
  heading="== dist/$arch/pluvenor.dll under Wine"
  section=$(awk -v heading="$heading" 'index($0, heading) == 1 { on = 1; next } /^== / { on = 0 } on' "$log")
  [[ -n $section ]] || fail "no section \"$heading\" in $log"
  while IFS=$'\t' read -r kind name _; do
    case $kind in
      sample) ;;
      broken) name="+ $name" ;;
      *) continue ;;
    esac
    grep -qF "  $name " <<<"$section" || fail "$arch: no row for $name"
  done <"$clone/tools/demo/samples.tsv"
  grep -qF "What Java gets:" <<<"$section" || fail "$arch: the inspect tool's answer is missing"
done
((status == 0)) && echo "every sample and the inspect tool's answer in both Wine demos"
if ((status != 0)); then
  sed 's/^/    /' "$log"
  exit 1
fi

# Not a program: Wine cannot start it. The build does not relink what is newer.
printf 'not a program\n' >"$clone/build/mingw-x86/bin/pluvenor-inspect.exe"
cd "$clone"
./build.sh >"$log.first" 2>&1 &
first=$!
# The first run holds the checkout before the second starts.
for _ in $(seq 100); do
  grep -q "^Building" "$log.first" && break
  sleep 0.1
done
code=0
./build.sh >"$log.second" 2>&1 || code=$?
first_code=0
wait "$first" || first_code=$?
for run in first second; do
  [[ $run == first ]] && run_code=$first_code || run_code=$code
  if ((run_code == 0)); then
    fail "the $run run exits 0 with a demo that failed"
  fi
  grep -qF "FAILED: it did not start" "$log.$run" || fail "the $run run's demo does not say why it failed"
done
grep -qF "Waiting for another build in this checkout" "$log.second" || fail "the second run did not wait for the first"
if ((status != 0)); then
  for run in first second; do
    echo "The $run run:"
    sed 's/^/    /' "$log.$run"
  done
else
  echo "two runs at once: the second waited; both failed with the demo (exit codes $first_code and $code)"
fi
exit $status
