#!/usr/bin/env bash
# Every shared library given carries a RUNPATH of $ORIGIN and nothing else,
# as dist/linux promises: each finds the others beside it, wherever it lies.
set -euo pipefail
status=0
for library in "$@"; do
  runpath=$(readelf -d "$library" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  rpath=$(readelf -d "$library" | sed -n 's/.*(RPATH).*\[\(.*\)\]/\1/p')
  echo "$(basename "$library"): RUNPATH '${runpath}'${rpath:+, RPATH '$rpath'}"
  [[ $runpath == '$ORIGIN' && -z $rpath ]] || status=1
done
exit $status
