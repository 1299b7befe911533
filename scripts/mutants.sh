#!/usr/bin/env bash
# Makes each fault of scripts/mutants.tsv on purpose, one at a time: checks
# that its text stands on exactly one line of its file, replaces it, runs
# ./test.sh with the fault's narrow arguments (which build only the trees
# they select), puts the file back, and says whether the tests caught the
# fault. Not run by CI: it builds and tests once per fault, minutes in all.
# Tests that build a fresh clone (the README test, TwoClones) clone
# PLUVENOR_CLONE_SOURCE when it is set: each fault is also committed in a
# scratch clone of HEAD, with the faulty file as the working tree has it,
# which that variable names while its tests run.
#
#   scripts/mutants.sh [NAME_REGEX]     only the faults whose name matches
#   scripts/mutants.sh --check          only that every text is on one line
#
# Exits 1 when a fault survived, its text is no longer in its file, or the
# fault does not build (the list needs mending then); each run's output is
# in build/mutants/NAME.log.
set -euo pipefail
cd "$(dirname "$0")/.."
if [[ ${1:-} == -h || ${1:-} == --help ]]; then
  sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
check_only=false
if [[ ${1:-} == --check ]]; then
  check_only=true
  shift
fi
only=${1:-}
list=scripts/mutants.tsv
logs=build/mutants
mkdir -p "$logs"
backup=$(mktemp)
scratch=$logs/scratch-clone
mutated=""
restore() {
  if [[ -n $mutated ]]; then
    # A plain copy, so the file is newer than the mutated build and rebuilt.
    cp "$backup" "$mutated"
    mutated=""
  fi
}
trap 'restore; rm -f "$backup"; rm -rf "$scratch"' EXIT
trap 'restore; echo; echo "mutants.sh: interrupted; the file is restored"; exit 130' INT TERM

results=()
failed=0
while IFS= read -r row || [[ -n $row ]]; do
  [[ -z $row || $row == \#* ]] && continue
  # Split at tabs, keeping empty fields (a tab is whitespace to read).
  IFS=$'\x1f' read -r name file find replace tests <<<"${row//$'\t'/$'\x1f'}"
  [[ -n $only && ! $name =~ $only ]] && continue
  lines=$(grep -cF -- "$find" "$file" 2>/dev/null || true)
  if [[ $lines != 1 ]]; then
    results+=("STALE      $name: the text is on ${lines:-no} lines of $file, not one")
    failed=1
    continue
  fi
  if $check_only; then
    results+=("found      $name")
    continue
  fi
  if [[ $tests == equivalent:* ]]; then
    results+=("equivalent $name:${tests#equivalent:}")
    continue
  fi
  # "build: ARGUMENTS": a fault the compiler refuses (a static_assert).
  at_build=false
  if [[ $tests == build:* ]]; then
    at_build=true
    tests=${tests#build:}
  fi
  printf 'mutants.sh: %-28s %s ... ' "$name" "$file"
  cp "$file" "$backup"
  mutated=$file
  line=$(grep -nF -- "$find" "$file" | cut -d: -f1)
  FIND=$find REPLACE=$replace awk -v line="$line" '
    NR == line {
      at = index($0, ENVIRON["FIND"])
      $0 = substr($0, 1, at - 1) ENVIRON["REPLACE"] substr($0, at + length(ENVIRON["FIND"]))
    }
    { print }' "$backup" >"$file"
  rm -rf "$scratch"
  git clone --quiet "$(pwd)" "$scratch"
  cp "$file" "$scratch/$file"
  git -C "$scratch" add "$file"
  git -C "$scratch" -c user.name=mutants.sh -c user.email=mutants@invalid commit --quiet -m "fault $name"
  read -ra arguments <<<"$tests"
  log=$logs/$name.log
  status=0
  PLUVENOR_CLONE_SOURCE=$(cd "$scratch" && pwd) ./test.sh "${arguments[@]}" >"$log" 2>&1 || status=$?
  restore
  if $at_build; then
    if grep -q "FAILED to build" "$log"; then
      verdict="caught     $name: the build refuses it"
    else
      verdict="SURVIVED   $name: it builds (see $log)"
      failed=1
    fi
  elif grep -q "FAILED to build" "$log"; then
    verdict="BROKEN     $name: the fault does not build (see $log)"
    failed=1
  elif grep -q "No tests were found" "$log"; then
    verdict="NO TESTS   $name: ./test.sh $tests selects nothing"
    failed=1
  elif ((status == 0)); then
    verdict="SURVIVED   $name: ./test.sh $tests passes with it (see $log)"
    failed=1
  else
    caught=$(grep -cE '^\s*[0-9]+ - .*\((Failed|SEGFAULT|Subprocess aborted|Exception|Timeout|Child aborted)' "$log" || true)
    verdict="caught     $name: $caught failing of ./test.sh $tests"
  fi
  echo "${verdict%% *}"
  results+=("$verdict")
done <"$list"

echo
printf '%s\n' "${results[@]}"
printf '%s\n' "${results[@]}" | awk '{ count[$1]++ } END {
  line = NR " faults:"
  for (verdict in count) line = line " " count[verdict] " " verdict
  print line }'
exit $failed
