#!/usr/bin/env bash
# The demo host, the DLL and the inspect tool in a folder whose name no ANSI
# code page holds whole, given paths there: every sample shows, and so does
# the tool's answer. Each way the demo can fail to show what it should makes
# it exit non-zero, saying why.
#
#   check_demo_paths.sh DEMO_EXE DLL INSPECT_EXE SAMPLES.tsv
set -euo pipefail
demo=$1
dll=$2
inspect=$3
samples=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
here="$work/Łódź テスト"
mkdir -p "$here/alone"
cp "$demo" "$here/pluvenor_dll_demo.exe"
cp "$dll" "$inspect" "$here/"
# Without the DLL beside it the tool cannot answer.
cp "$inspect" "$here/alone/"
cp "$samples" "$here/samples.tsv"
printf '# no service to install\nbroken\tVelmorServiceBroken\tc:\\apps\\broken\\svc.exe\n' >"$here/none.tsv"
printf 'sample\tVelmorServicePROD1\tc:\\apps\\home1\\bin\\svc.exe PROD1\nbroken\tVelmorServiceFine\tc:\\fine\\bin\\x.exe\n' \
  >"$here/not-broken.tsv"
windows() { local path=${1//\//\\}; echo "Z:$path"; }
run_wine=$(cd "$(dirname "$0")/../../cmake" && pwd)/wine-run.sh

status=0
# case | samples file | inspect tool, if any | exit code | text the output holds
cases="every sample|samples.tsv|pluvenor-inspect.exe|0|What Java gets:
no samples file|missing.tsv|pluvenor-inspect.exe|1|FAILED: cannot read the samples file
no sample service|none.tsv|pluvenor-inspect.exe|1|FAILED: no sample service
a broken service that does not raise|not-broken.tsv||1|(no exception)
a tool that does not start|samples.tsv|missing.exe|1|FAILED: it did not start
a tool that does not answer|samples.tsv|alone/pluvenor-inspect.exe|1|FAILED: it exited with 2, not 1"
while IFS='|' read -r name file tool expected text; do
  arguments=("$(windows "$here/$file")")
  [[ -z $tool ]] || arguments+=(--inspect "$(windows "$here/$tool")")
  code=0
  output=$("$run_wine" "$here/pluvenor_dll_demo.exe" "${arguments[@]}" 2>&1) || code=$?
  if ((code != expected)) || ! grep -qF -- "$text" <<<"$output"; then
    echo "FAIL: $name: exit code $code (not $expected) or no \"$text\" in:"
    sed 's/^/    /' <<<"$output"
    status=1
    continue
  fi
  if [[ $file == samples.tsv && $tool == pluvenor-inspect.exe ]]; then
    while IFS=$'\t' read -r kind sample _; do
      [[ -z $kind || $kind == \#* ]] && continue
      [[ $kind == broken ]] && sample="+ $sample"
      if ! grep -qE "^  $(sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$sample") " <<<"$output"; then
        echo "FAIL: $name: no row for $sample in:"
        sed 's/^/    /' <<<"$output"
        status=1
      fi
    done <"$samples"
  fi
  echo "ok: $name (exit code $code)"
done <<<"$cases"
exit $status
