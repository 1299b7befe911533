#!/usr/bin/env bash
# Runs pluvenor-inspect, 64-bit and 32-bit, on the services of a customer's
# registry export (regedit's .reg: REGEDIT4 or version 5.00, UTF-16LE or
# UTF-8), staged in this checkout's Wine prefix for the run only. Imports
# the export's keys below HKLM\SYSTEM\CurrentControlSet\Services and nothing
# else (it says what it leaves out, and why), runs each tool with the options
# given, and deletes exactly the imported services' keys again, also when the
# run is stopped; the keys of a killed run go when the prefix is next used.
#
#   scripts/inspect-reg.sh [--dist DIR] EXPORT.reg [INSPECT OPTIONS...]
#
# DIR (dist/ by default, as ./build.sh makes it) holds x64/ and x86/ with
# pluvenor-inspect.exe and pluvenor.dll. With --json, stdout is one JSON
# object, {"x64": ..., "x86": ...}, each the tool's own; the script's messages
# go to stderr. Exits with the larger of the tools' exit codes (0 both
# answered, 1 a DLL raised, 2 a DLL did not run), 3 when the export cannot be
# staged, 64 on a usage error.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }
dist=$here/../dist
while (($#)); do
  case $1 in
    -h | --help) usage; exit 0 ;;
    --dist) [[ $# -ge 2 ]] || { usage >&2; exit 64; }; dist=$2; shift 2 ;;
    *) break ;;
  esac
done
(($# >= 1)) || { usage >&2; exit 64; }
export_file=$1
shift
json=false
for option in "$@"; do
  [[ $option == --json ]] && json=true
done
for arch in x64 x86; do
  if [[ ! -f $dist/$arch/pluvenor-inspect.exe ]]; then
    echo "inspect-reg.sh: no $dist/$arch/pluvenor-inspect.exe: run ./build.sh first, or give --dist" >&2
    exit 64
  fi
done
[[ -r $export_file ]] || { echo "inspect-reg.sh: cannot read $export_file" >&2; exit 3; }

source "$here/wine-session.sh"
wine_session_start >&2
work=$(mktemp -d)
# Wine's drive Z: is /. No winepath: a Wine program that Ctrl-C reaches in
# the middle of a command substitution can leave it waiting for ever.
windows_path() { local path=${1//\//\\}; echo "Z:$path"; }
imported=false
remove_imported() {
  $imported || return 0
  imported=false
  if _wine_env wine reg import "$(windows_path "$work/remove.reg")" >"$work/remove.log" 2>&1; then
    echo "Deleted the imported services' keys again" >&2
  else
    echo "inspect-reg.sh: reg could not delete the imported keys ($(cat "$work/remove.log")); the prefix's clean-up removes them" >&2
  fi
}
# Deleting first, while the server still runs; the session's own clean-up
# after it catches what a failed delete left.
trap 'remove_imported; wine_session_end; rm -rf "$work"' EXIT

status=0
python3 "$here/services-from-reg.py" "$export_file" "$PLUVENOR_WINEPREFIX/.pluvenor-own-services" \
  "$work/import.reg" "$work/remove.reg" || status=$?
((status == 0)) || exit 3
imported=true
if ! _wine_env wine reg import "$(windows_path "$work/import.reg")" >"$work/import.log" 2>&1; then
  echo "inspect-reg.sh: reg import failed: $(cat "$work/import.log")" >&2
  exit 3
fi
echo "Imported; running pluvenor-inspect (x64, then x86)" >&2

worst=0
declare -A answer
for arch in x64 x86; do
  tool=$(windows_path "$(cd "$dist/$arch" && pwd)/pluvenor-inspect.exe")
  code=0
  if $json; then
    answer[$arch]=$("$here/../cmake/wine-run.sh" "$tool" "$@") || code=$?
  else
    echo "== $arch: $tool =="
    "$here/../cmake/wine-run.sh" "$tool" "$@" || code=$?
    echo
  fi
  ((code > worst)) && worst=$code
done
if $json; then
  printf '{"x64": %s,\n"x86": %s}\n' "${answer[x64]:-null}" "${answer[x86]:-null}"
fi
exit $worst
