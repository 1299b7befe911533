#!/usr/bin/env bash
# Builds both DLLs of an earlier commit (the benchmark's and the answer
# record's baseline) in a worktree at build/baseline, into
# build/baseline/dist/x86 and x64, and installs what building and running
# them under Wine needs. Reuses them while the commit is the same.
#
#   scripts/build-baseline-dll.sh [COMMIT]
#
# COMMIT is by default 1fa4c80, the last that read the registry through its
# single-byte functions.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh windows
commit=$(git rev-parse "${1:-1fa4c80}^{commit}")
tree=build/baseline
if [[ -f $tree/.built && $(cat "$tree/.built") == "$commit" ]]; then
  exit 0
fi
git worktree remove --force "$tree" 2>/dev/null || rm -rf "$tree"
git worktree prune
git worktree add --detach "$tree" "$commit" >/dev/null
echo "Building the baseline DLLs of ${commit:0:7} in $tree"
(cd "$tree" && scripts/build-dlls.sh >/dev/null)
echo "$commit" >"$tree/.built"
