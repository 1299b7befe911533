#!/usr/bin/env bash
# The support guide's recipe for a crash report's frame, run as written on a frame
# inside a known function: DLL+offset, plus ImageBase, through addr2line on
# the .debug file, must name that function and its source file and line.
#
#   check_crash_report.sh README DLL TOOL_PREFIX
set -euo pipefail
readme=$1
dll=$2
prefix=$3 # i686-w64-mingw32- or x86_64-w64-mingw32-
debug=$dll.debug
recipe=$(grep -E '^i686-w64-mingw32-addr2line ' "$readme") || { echo "FAIL: no addr2line recipe in $readme"; exit 1; }

address=$("${prefix}nm" "$debug" | awk '/homeFromImagePath/ && !found {print $1; found = 1}')
[[ -n $address ]] || { echo "FAIL: no homeFromImagePath in $debug"; exit 1; }
base=$("${prefix}objdump" -p "$dll" | awk '/^ImageBase/ {print $2}')
# The frame as a JVM crash log gives it: pluvenor.dll+0x..., a few bytes in.
offset=$((0x$address - 0x$base + 8))
printf 'frame: pluvenor.dll+0x%x, ImageBase 0x%s\n' "$offset" "$base"
command=${recipe//i686-w64-mingw32-/$prefix}
command=${command//dist\/x86\/pluvenor.dll.debug/$debug}
command=${command//0x<ImageBase + 0x1a2b>/$(printf '0x%x' $((0x$base + offset)))}
echo "$ $command"
output=$(bash -c "$command")
echo "$output"
grep -q '^homeFromImagePath(' <<<"$output" || { echo "FAIL: the function is not named"; exit 1; }
grep -qE '^/pluvenor/src/home/home_derivation\.cpp:[0-9]+' <<<"$output" ||
  { echo "FAIL: the source file and line are not named"; exit 1; }
