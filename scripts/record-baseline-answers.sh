#!/usr/bin/env bash
# Records tests/wine/baseline_answers.tsv: the answers of the DLL built from
# BASELINE (a commit, see build-baseline-dll.sh) on the random registries of baseline_answers.cpp, in
# code pages 1252 and 932. Builds that DLL in a worktree under build/.
#
#   scripts/record-baseline-answers.sh [BASELINE]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-baseline-dll.sh "$@"
source scripts/wine-session.sh
scripts/build-tree.sh mingw-x64 --target pluvenor_baseline_answers
wine_session_start
out=tests/wine/baseline_answers.tsv
: >"$out"
bin=build/mingw-x64/bin
for lang in en_US ja_JP; do
  PLUVENOR_WINE_LANG=$lang.UTF-8 cmake/wine-run.sh "$bin/pluvenor_baseline_answers.exe" --record \
    "build/baseline/dist/x64/pluvenor.dll" >>"$out"
done
echo "$(wc -l <"$out") answers in $out"
scripts/print-elapsed.sh scripts/record-baseline-answers.sh "$SECONDS"
