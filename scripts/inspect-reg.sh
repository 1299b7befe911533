#!/usr/bin/env bash
# Runs pluvenor-inspect, 64-bit and 32-bit, on the services of a customer's
# registry export (regedit's .reg: version 5.00 in UTF-16LE or UTF-8, or
# REGEDIT4 in the customer's ANSI code page), staged in this checkout's Wine
# prefix for the run only. Imports the export's keys below
# HKLM\SYSTEM\CurrentControlSet\Services and nothing else (it says what it
# leaves out, and why), runs each tool with the options given, and deletes
# exactly the imported services' keys again, also when the run is stopped;
# the keys of a killed run go when the prefix is next used.
#
#   scripts/inspect-reg.sh [--dist DIR] [--code-page N] EXPORT.reg [INSPECT OPTIONS...]
#
# DIR (dist/ by default, as ./build.sh makes it) holds x64/ and x86/ with
# pluvenor-inspect.exe and pluvenor.dll. N is the ANSI code page of the
# machine that wrote a REGEDIT4 export (874, 932, 936, 949, 950, 1250 to
# 1258, or 65001 for UTF-8; 1252 when not given). --dll PATH among the
# options goes only to the tool of the DLL's bitness, read from its PE
# header, and only that tool runs; give --dll twice, an x64 DLL and an x86
# one, to run each tool with its own. With --json, stdout is one JSON object,
# {"x64": ..., "x86": ...}, each the tool's own, of the tools that ran; the
# script's messages go to stderr. Exits with the largest of the exit codes of
# the tools that ran (0 the DLL answered, 1 it raised, 2 it did not run), 3
# when the export cannot be read or staged, 64 on a usage error, 130 when
# stopped by Ctrl-C.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }
dist=$here/../dist
code_page=()
while (($#)); do
  case $1 in
    -h | --help) usage; exit 0 ;;
    --dist) [[ $# -ge 2 ]] || { usage >&2; exit 64; }; dist=$2; shift 2 ;;
    --code-page) [[ $# -ge 2 ]] || { usage >&2; exit 64; }; code_page=(--code-page "$2"); shift 2 ;;
    *) break ;;
  esac
done
(($# >= 1)) || { usage >&2; exit 64; }
export_file=$1
shift

# The machine field of a PE file's header: 14c, 8664, aa64, ...; empty when
# the file is not one.
pe_machine() {
  local offset signature
  offset=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ') || return 0
  [[ -n $offset ]] || return 0
  signature=$(od -An -tx1 -j"$offset" -N4 "$1" 2>/dev/null | tr -d ' ') || return 0
  [[ $signature == 50450000 ]] || return 0
  od -An -tx2 -j$((offset + 4)) -N2 "$1" | tr -d ' ' | sed 's/^0*//'
}
json=false
options=()
declare -A dll=()
while (($#)); do
  case $1 in
    --json) json=true; options+=("$1"); shift ;;
    --code-page) [[ $# -ge 2 ]] || { usage >&2; exit 64; }; code_page=(--code-page "$2"); shift 2 ;;
    --dll)
      [[ $# -ge 2 && -n $2 ]] || { echo "inspect-reg.sh: --dll needs a path" >&2; exit 64; }
      [[ -f $2 ]] || { echo "inspect-reg.sh: --dll $2: no such file" >&2; exit 2; }
      machine=$(pe_machine "$2")
      case $machine in
        8664) arch=x64 ;;
        14c) arch=x86 ;;
        aa64)
          echo "inspect-reg.sh: $2 is an ARM64 DLL; there is no ARM64 pluvenor-inspect, and neither the x64 nor the x86 one can load it" >&2
          exit 2 ;;
        *)
          echo "inspect-reg.sh: $2 is not a DLL that an x64 or x86 pluvenor-inspect can load (${machine:+its PE header names machine 0x$machine}${machine:-no PE header})" >&2
          exit 2 ;;
      esac
      if [[ -n ${dll[$arch]:-} ]]; then
        echo "inspect-reg.sh: two $arch DLLs given ($2 and ${dll[$arch]}); give one of each bitness" >&2
        exit 64
      fi
      dll[$arch]=$2
      shift 2 ;;
    *) options+=("$1"); shift ;;
  esac
done
arches=(x64 x86)
((${#dll[@]} == 0)) || arches=(${dll[x64]:+x64} ${dll[x86]:+x86})
for arch in "${arches[@]}"; do
  if [[ ! -f $dist/$arch/pluvenor-inspect.exe ]]; then
    echo "inspect-reg.sh: no $dist/$arch/pluvenor-inspect.exe: run ./build.sh first, or give --dist" >&2
    exit 64
  fi
done
[[ -r $export_file && ! -d $export_file ]] || { echo "inspect-reg.sh: cannot read $export_file" >&2; exit 3; }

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
python3 "$here/services-from-reg.py" "${code_page[@]}" "$export_file" "$PLUVENOR_WINEPREFIX/.pluvenor-own-services" \
  "$work/import.reg" "$work/remove.reg" || status=$?
case $status in
  0) ;;
  64 | 130) exit $status ;;
  *) exit 3 ;;
esac
imported=true
if ! _wine_env wine reg import "$(windows_path "$work/import.reg")" >"$work/import.log" 2>&1; then
  echo "inspect-reg.sh: reg import failed: $(cat "$work/import.log")" >&2
  exit 3
fi
if ((${#dll[@]} == 0)); then
  echo "Imported; running pluvenor-inspect (x64, then x86)" >&2
else
  echo "Imported; running pluvenor-inspect (${arches[*]}: the bitness of each DLL given)" >&2
fi

worst=0
declare -A answer
for arch in "${arches[@]}"; do
  tool=$(windows_path "$(cd "$dist/$arch" && pwd)/pluvenor-inspect.exe")
  given=()
  [[ -z ${dll[$arch]:-} ]] || given=(--dll "${dll[$arch]}")
  code=0
  if $json; then
    answer[$arch]=$("$here/../cmake/wine-run.sh" "$tool" "${given[@]}" "${options[@]}") || code=$?
  else
    echo "== $arch: $tool =="
    "$here/../cmake/wine-run.sh" "$tool" "${given[@]}" "${options[@]}" || code=$?
    echo
  fi
  ((code > worst)) && worst=$code
done
if $json; then
  object="{" separator=""
  for arch in "${arches[@]}"; do
    object+="$separator\"$arch\": ${answer[$arch]:-null}"
    separator=$',\n'
  done
  printf '%s}\n' "$object"
fi
exit $worst
