#!/usr/bin/env bash
# pluvenor-inspect called with the DLL of an earlier commit (the baseline of
# scripts/build-baseline-dll.sh), on a registry the two builds answer
# differently: the first line says so and names both builds, and the exit
# code is still the DLL's answer's.
#
#   check_inspect_other_build.sh SOURCE_DIR INSPECT_EXE x86|x64
set -euo pipefail
root=$1
inspect=$2
folder=$3
run=$root/cmake/wine-run.sh
"$root/scripts/build-baseline-dll.sh" >/dev/null
dll=$root/build/baseline/dist/$folder/pluvenor.dll
commit=$(git -C "$root" rev-parse --short=7 HEAD)
# Outside code page 1252: the baseline read names through it.
key='HKLM\SYSTEM\CurrentControlSet\Services\VelmorServiceテスト'
trap '"$run" reg delete "$key" /f >/dev/null 2>&1 || true' EXIT
"$run" reg add "$key" /v ImagePath /d 'c:\jp\bin\x.exe' /f >/dev/null 2>&1
status=0
output=$(PLUVENOR_WINE_LANG=en_US.UTF-8 "$run" "$inspect" --dll "Z:${dll//\//\\}") || status=$?
expected="The DLL is another build (version 1.0.0, no commit recorded) than this tool (version 1.0.0+$commit"
if [[ ${output%%$'\n'*} != "$expected"* || $output != *'"Why" part describes the tool'\''s build.'* || $status != 0 ]]; then
  echo "expected a first line beginning: $expected"
  echo "and exit code 0; got $status and:"
  echo "$output"
  exit 1
fi
echo "the first line names both builds: ${output%%$'\n'*}"
