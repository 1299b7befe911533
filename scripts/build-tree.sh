#!/usr/bin/env bash
# Configures and builds one preset's tree quietly: the full output goes to
# build/logs/PRESET.log, and one line says how it went; on failure the log's
# tail is shown. Extra arguments go to the configure step.
#
#   scripts/build-tree.sh PRESET [-DVAR=VALUE...] [--target TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."
preset=$1
shift
configure=()
build=()
while (($#)); do
  case $1 in
    --target) build+=(--target "$2"); shift 2 ;;
    *) configure+=("$1"); shift ;;
  esac
done
mkdir -p build/logs
log=build/logs/$preset.log
start=$SECONDS
# CI configures the same tree with warnings as errors (the ci- preset).
configure_preset=$preset
if [[ -n ${CI:-} ]] && cmake --list-presets 2>/dev/null | grep -q "\"ci-$preset\""; then
  configure_preset=ci-$preset
fi
if cmake --preset "$configure_preset" "${configure[@]}" >"$log" 2>&1 &&
   cmake --build --preset "$preset" -j "$(nproc)" "${build[@]}" >>"$log" 2>&1; then
  printf '  built %-10s (%3d s, log in %s)\n' "$preset" $((SECONDS - start)) "$log"
else
  echo "  FAILED to build $preset; the end of $log:"
  tail -n 40 "$log"
  exit 1
fi
