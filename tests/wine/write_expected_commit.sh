#!/usr/bin/env bash
# Writes OUT, a header defining PLUVENOR_EXPECTED_COMMIT: the commit that
# SOURCE_DIR's builds must name, as plain git tells it (the first 7 digits
# of HEAD, "-dirty" with a tracked file changed; from a git archive, its
# filled stamp; else "unknown"). Rewritten only when it changes.
#
#   write_expected_commit.sh SOURCE_DIR OUT
set -euo pipefail
source_dir=$(cd "$1" && pwd -P)
out=$2
if top=$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null) && [[ $(cd "$top" && pwd -P) == "$source_dir" ]] &&
    hash=$(git -C "$source_dir" rev-parse --verify -q HEAD); then
  commit=${hash:0:7}
  [[ -z $(git -C "$source_dir" status --porcelain --untracked-files=no) ]] || commit+=-dirty
elif [[ $(cat "$source_dir/cmake/archived-commit.txt" 2>/dev/null) =~ ^([0-9a-f]{7})[0-9a-f]*\ [0-9]+$ ]]; then
  commit=${BASH_REMATCH[1]}
else
  commit=unknown
fi
text="#define PLUVENOR_EXPECTED_COMMIT \"$commit\""
[[ -f $out && $(cat "$out") == "$text" ]] || echo "$text" >"$out"
