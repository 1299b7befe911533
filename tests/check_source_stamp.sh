#!/usr/bin/env bash
# The commit and the time a build stamps, as cmake/SourceCommit.cmake and
# cmake/SourceDateEpoch.cmake of this tree take them, held against plain git
# in scratch repositories: clean, changed, staged and untracked-only trees;
# a commit whose author date is not its committer date; a git archive
# unpacked inside another repository; a copy with neither .git nor a filled
# archive stamp, inside another repository too; every kind of
# SOURCE_DATE_EPOCH; and the date file left alone when the date is the same.
#
#   check_source_stamp.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1
git_id=(-c user.name=pluvenor -c user.email=pluvenor@invalid -c init.defaultBranch=main)
failures=0
check() {
  local what=$1 expected=$2 got=$3
  if [[ $got == "$expected" ]]; then
    echo "ok    $what: $got"
  else
    echo "FAIL  $what: expected '$expected', got '$got'"
    failures=$((failures + 1))
  fi
}
# The modules under test, and what git needs to stamp an archive, in a tree.
plant() {
  mkdir -p "$1/cmake"
  cp "$source_dir"/cmake/Source{Origin,Commit,DateEpoch}.cmake "$source_dir/cmake/archived-commit.txt" "$1/cmake/"
  cp "$source_dir/.gitattributes" "$1/"
  echo one >"$1/tracked.txt"
}
commit_of() { cmake -DSOURCE_DIR="$1" -P "$1/cmake/SourceCommit.cmake" 2>&1; }
epoch_of() {
  rm -f "$work/epoch"
  env ${2+"SOURCE_DATE_EPOCH=$2"} cmake -DSOURCE_DIR="$1" -DOUTPUT="$work/epoch" -P "$1/cmake/SourceDateEpoch.cmake" \
    >"$work/epoch.log" 2>&1 && cat "$work/epoch"
}
# What plain git says: the first 7 digits of HEAD, and its committer time.
git_commit() { git -C "$1" rev-parse HEAD | cut -c1-7; }
git_time() { git -C "$1" show -s --format=%ct HEAD; }

repo=$work/repo
plant "$repo"
git -C "$repo" init -q
git -C "$repo" add -A
# Author and committer dates a day apart: a rebase or an amend moves only
# the committer's, and that is the time the commit came to be.
GIT_AUTHOR_DATE=@1600000000 GIT_COMMITTER_DATE=@1600086400 git -C "$repo" "${git_id[@]}" commit -q -m one
check "a clean checkout's commit" "$(git_commit "$repo")" "$(commit_of "$repo")"
check "its date, the committer's" "$(git_time "$repo")" "$(epoch_of "$repo")"
echo new >"$repo/untracked.txt"
check "with an untracked file only" "$(git_commit "$repo")" "$(commit_of "$repo")"
echo two >>"$repo/tracked.txt"
check "with a changed tracked file" "$(git_commit "$repo")-dirty" "$(commit_of "$repo")"
git -C "$repo" add tracked.txt
check "with a staged change" "$(git_commit "$repo")-dirty" "$(commit_of "$repo")"
git -C "$repo" reset -q --hard
rm "$repo/untracked.txt"

# Another repository around the trees below, with a commit and changes of
# its own that none of them may take.
outer=$work/outer
mkdir -p "$outer"
git -C "$outer" init -q
echo outer >"$outer/file.txt"
git -C "$outer" add -A
GIT_COMMITTER_DATE=@1700000000 git -C "$outer" "${git_id[@]}" commit -q -m outer
echo changed >>"$outer/file.txt"

mkdir "$outer/archive"
git -C "$repo" archive HEAD | tar -x -C "$outer/archive"
check "a git archive inside another repository" "$(git_commit "$repo")" "$(commit_of "$outer/archive")"
check "its date" "$(git_time "$repo")" "$(epoch_of "$outer/archive")"
mkdir "$work/archive"
git -C "$repo" archive HEAD | tar -x -C "$work/archive"
check "a git archive alone" "$(git_commit "$repo")" "$(commit_of "$work/archive")"

# A copy of the checkout without .git: its stamp is unfilled.
mkdir "$outer/copy" "$work/copy"
plant "$outer/copy"
plant "$work/copy"
check "a copy without .git inside another repository" unknown "$(commit_of "$outer/copy")"
check "its date" 0 "$(epoch_of "$outer/copy")"
check "a copy without .git alone" unknown "$(commit_of "$work/copy")"

# SOURCE_DATE_EPOCH: empty is unset; a decimal count that 32 bits hold is
# taken as it is; anything else stops the build, naming the variable and
# the value.
given_time=$(git_time "$repo")
while IFS='|' read -r value expected; do
  if [[ $expected == refused ]]; then
    if epoch_of "$repo" "$value" >/dev/null; then
      check "SOURCE_DATE_EPOCH='$value'" refused "taken as $(cat "$work/epoch")"
    elif ! grep -qF "SOURCE_DATE_EPOCH='$value'" "$work/epoch.log"; then
      check "SOURCE_DATE_EPOCH='$value'" "a message naming it" "$(tr '\n' ' ' <"$work/epoch.log")"
    else
      check "SOURCE_DATE_EPOCH='$value'" refused refused
    fi
  else
    check "SOURCE_DATE_EPOCH='$value'" "${expected/commit/$given_time}" "$(epoch_of "$repo" "$value")"
  fi
done <<'CASES'
|commit
1700000000|1700000000
0|0
4294967295|4294967295
0001700000000|1700000000
abc|refused
-5|refused
+5|refused
4294967296|refused
99999999999999999999|refused
 5|refused
5 |refused
1.5|refused
1e9|refused
0x10|refused
CASES
unset_epoch=$(env -u SOURCE_DATE_EPOCH cmake -DSOURCE_DIR="$repo" -DOUTPUT="$work/unset" \
  -P "$repo/cmake/SourceDateEpoch.cmake" && cat "$work/unset")
check "SOURCE_DATE_EPOCH unset" "$given_time" "$unset_epoch"

# The date file, which the link depends on: written when missing or when
# the date changes, otherwise left as it is, so nothing relinks.
date_file=$work/source-date-epoch
stamp() { SOURCE_DATE_EPOCH=$1 cmake -DSOURCE_DIR="$repo" -DOUTPUT="$date_file" -P "$repo/cmake/SourceDateEpoch.cmake"; }
SOURCE_DATE_EPOCH="" cmake -DSOURCE_DIR="$repo" -DOUTPUT="$date_file" -P "$repo/cmake/SourceDateEpoch.cmake"
check "an empty SOURCE_DATE_EPOCH writes the date file" "$given_time" "$(cat "$date_file" 2>/dev/null)"
stamp 1700000000
touch -d @1000000000 "$date_file"
stamp 1700000000
check "the same date leaves the date file untouched" 1000000000 "$(stat -c %Y "$date_file")"
stamp 1700000001
check "a new date rewrites it" 1700000001 "$(cat "$date_file")"

((failures == 0)) || { echo "$failures of the checks above failed"; exit 1; }
echo "every commit and date is the one plain git gives, or refused"
