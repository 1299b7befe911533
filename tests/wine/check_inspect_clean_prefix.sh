#!/usr/bin/env bash
# pluvenor-inspect.exe and pluvenor.dll, copied alone into a folder, run on a
# brand-new Wine prefix: nothing else needs installing.
set -euo pipefail
inspect=$1
dll=$2
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/tool"
cp "$inspect" "$dll" "$work/tool/"
wineboot --init >/dev/null 2>&1 </dev/null
status=0
output=$(cd "$work/tool" && wine ./pluvenor-inspect.exe --json 2>&1) || status=$?
echo "$output"
# Read strictly, by a reader of its own.
if ! python3 "$(dirname "$0")/../strict_json.py" <<<"$output"; then
  echo "FAIL: the --json output is not strict JSON"
  exit 1
fi
if ((status != 0)) || ! grep -q '"kind": "array", "strings": \[\]' <<<"$output"; then
  echo "FAIL: on a clean prefix the tool should show String[0] and exit 0 (exit $status)"
  exit 1
fi
