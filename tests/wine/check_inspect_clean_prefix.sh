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
# Read strictly: a duplicate member is refused as well.
strict='import json, sys
def refuse_duplicates(pairs):
    names = [name for name, _ in pairs]
    if len(names) != len(set(names)):
        sys.exit("duplicate member in " + repr(names))
    return dict(pairs)
json.loads(sys.stdin.read(), object_pairs_hook=refuse_duplicates, parse_constant=lambda c: sys.exit(c))'
if ! python3 -c "$strict" <<<"$output"; then
  echo "FAIL: the --json output is not strict JSON"
  exit 1
fi
if ((status != 0)) || ! grep -q '"kind": "array", "strings": \[\]' <<<"$output"; then
  echo "FAIL: on a clean prefix the tool should show String[0] and exit 0 (exit $status)"
  exit 1
fi
