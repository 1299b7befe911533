#!/usr/bin/env bash
# Builds only the three DLLs, without tests, GoogleTest or tools, in parallel
# jobs, and installs them with their debug files into dist/x86, dist/x64 and
# dist/arm64.
# About 15 s from scratch.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/checkout-lock.sh
checkout_lock_take
scripts/install-deps.sh windows windows-arm64
# Said first: the files of a tree that names no commit are no release.
if [[ $(cmake -DSOURCE_DIR="$PWD" -P cmake/SourceCommit.cmake 2>&1) == unknown ]]; then
  echo "scripts/build-dlls.sh: $PWD is neither a git checkout of its own nor a git archive of a commit:"
  echo "  its files will name commit 'unknown', and scripts/check-dist.sh refuses them"
fi
echo "Building the DLLs (full output in build/logs/):"
for preset in dll-x86 dll-x64 dll-arm64; do
  scripts/build-tree.sh "$preset" --target pluvenor
  cmake --install "build/$preset" --prefix dist >>"build/logs/$preset.log"
done
scripts/write-sums.sh dist
ls -l dist/x86/pluvenor.dll dist/x64/pluvenor.dll dist/arm64/pluvenor.dll
scripts/print-elapsed.sh scripts/build-dlls.sh "$SECONDS"
