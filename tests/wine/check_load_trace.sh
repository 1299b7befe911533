#!/usr/bin/env bash
# Loads and unloads the DLL under Wine with a +relay trace, starting and
# ending threads while it is loaded, and requires that the DLL itself calls
# the stack canary's sources at load (the time and the counter; the process
# and thread ids too, which the trace cannot show) and nothing else, and
# nothing at all when a thread starts or ends or at unload: no C runtime
# start-up, no lock, no heap, no canary seeded again under a live frame. A
# second process must find another canary: a constant one guards nothing.
# FIRST, if given, is loaded into the process before (libgcc_s_dw2-1.dll,
# whose presence made mingw's start-up code load it again and look up its
# frame functions). TOOLS is the binutils prefix that reads the canary's
# address from DLL.debug, or "llvm" for the ARM64 DLL: LLVM's tools read it
# from the DWARF (the image has no symbol table), and the emulated arm64
# Wine runs the tracer.
#
#   check_load_trace.sh LOAD_TRACE_EXE DLL TOOLS [FIRST [DLL_FIRST_NEEDS...]]
set -euo pipefail
tracer=$1
dll=$2
tools=$3
shift 3
runner=$(cd "$(dirname "$0")/../../cmake" && pwd)/wine-run.sh
if [[ $tools == llvm ]]; then
  image_base=$(llvm-objdump-14 -p "$dll" | awk '$1 == "ImageBase" { print $2 }')
  guard=$(llvm-dwarfdump-14 --name=__stack_chk_guard "$dll.debug" |
    sed -n 's/.*DW_AT_location.*DW_OP_addr 0x\([0-9a-fA-F]*\).*/\1/p' | head -n 1)
  runner=${runner%/*}/arm64-wine-run.sh
else
  image_base=$("${tools}objdump" -p "$dll" | awk '$1 == "ImageBase" { print $2 }')
  guard=$("${tools}nm" "$dll.debug" | awk '$3 ~ /^_?__stack_chk_guard$/ { print $1 }')
fi
[[ -n $image_base && -n $guard ]] || { echo "FAIL: no canary symbol in $dll.debug"; exit 1; }
canary_rva=$(printf '%x' $((0x$guard - 0x$image_base)))
# In PLUVENOR_SCRATCH_DIR when set: the emulated Wine sees only the checkout.
work=$(mktemp -d "${PLUVENOR_SCRATCH_DIR:-${TMPDIR:-/tmp}}/load-trace.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$dll" "$work/pluvenor.dll"
arguments=(pluvenor.dll "$canary_rva")
if (($#)); then
  cp "$@" "$work/"
  arguments+=("$(basename "$1")")
fi
cp "$tracer" "$work/tracer.exe"
(cd "$work" && WINEDEBUG=+relay "$runner" ./tracer.exe "${arguments[@]}" >"$work/out" 2>"$work/trace") ||
  { tail -n 20 "$work/trace"; cat "$work/out"; echo "FAIL: the tracer did not run"; exit 1; }
read -r _ base size <"$work/out"
canary=$(awk '$1 == "canary" { print $2 }' "$work/out")
(cd "$work" && "$runner" ./tracer.exe "${arguments[@]}" >"$work/out2" 2>/dev/null) ||
  { cat "$work/out2"; echo "FAIL: the tracer did not run again"; exit 1; }
second_canary=$(awk '$1 == "canary" { print $2 }' "$work/out2")
allowed=" GetSystemTimeAsFileTime QueryPerformanceCounter GetCurrentProcessId GetCurrentThreadId "
# The calls whose return address lies inside the DLL, between two markers.
calls_between() {
  awk -v from="pluvenor-trace: $1" -v to="pluvenor-trace: $2" -v base="$base" -v size="$size" '
    function value(hex,   n, i) {
      n = 0
      hex = tolower(hex)
      for (i = 1; i <= length(hex); i++) n = n * 16 + index("0123456789abcdef", substr(hex, i, 1)) - 1
      return n
    }
    index($0, from) { inside = 1; next }
    index($0, to) { inside = 0 }
    inside && /:Call [A-Za-z0-9_]+\.[A-Za-z0-9_]+\(/ && match($0, /ret=[0-9a-f]+/) {
      ret = value(substr($0, RSTART + 4, RLENGTH - 4))
      if (ret >= value(base) && ret < value(base) + value(size)) {
        match($0, /Call [A-Za-z0-9_]+\.[A-Za-z0-9_]+/)
        print substr($0, RSTART + 5, RLENGTH - 5)
      }
    }' "$work/trace"
}
status=0
load_calls=$(calls_between "load begins" "load ends" | sort | uniq -c)
thread_calls=$(calls_between "threads begin" "threads end" | sort | uniq -c)
unload_calls=$(calls_between "unload begins" "unload ends" | sort | uniq -c)
echo "at load:${load_calls:+$'\n'}${load_calls:- nothing}"
echo "as threads start and end:${thread_calls:+$'\n'}${thread_calls:- nothing}"
echo "at unload:${unload_calls:+$'\n'}${unload_calls:- nothing}"
echo "canary in two processes: $canary $second_canary"
while read -r _ call; do
  [[ -z $call ]] && continue
  if [[ $allowed != *" ${call#*.} "* ]]; then
    echo "FAIL: at load the DLL calls $call"
    status=1
  fi
done <<<"$load_calls"
# Wine's kernel32 marks the id functions -norelay: a trace never shows them.
for source in GetSystemTimeAsFileTime QueryPerformanceCounter; do
  grep -qE "\.$source\$" <<<"$load_calls" || { echo "FAIL: at load the DLL does not call $source"; status=1; }
done
[[ -z $thread_calls ]] || { echo "FAIL: as threads start and end the DLL calls something"; status=1; }
[[ -z $unload_calls ]] || { echo "FAIL: at unload the DLL calls something"; status=1; }
[[ -n $canary && $canary != "$second_canary" ]] ||
  { echo "FAIL: two processes have the same canary: it is not seeded"; status=1; }
grep -q "pluvenor-trace: load ends" "$work/trace" || { echo "FAIL: no relay trace"; status=1; }
exit $status
