#!/usr/bin/env bash
# Clones the source repository (or PLUVENOR_CLONE_SOURCE, a commit made on
# purpose) twice, at paths of different lengths, builds
# in each what this tree ships into dist/ (TARGETS, with the toolchain file
# TOOLCHAIN, or "native"), installs it, and requires every installed file to
# be byte-identical in both: each one SHA256SUMS lists; a rebuild of an
# unchanged clone must relink nothing; a git archive of the commit, unpacked
# inside another repository, must build the same bytes. Then commits a
# change that touches no source to one clone, a day later, rebuilds it and
# requires what a fresh clone of that commit builds; and gives
# SOURCE_DATE_EPOCH to a rebuild, which must date every PE file with it.
#
#   check_reproducible.sh SOURCE_DIR TOOLCHAIN BUILD_TYPE "CMAKE OPTIONS" TARGET...
set -euo pipefail
source_dir=$1
toolchain=$2
build_type=$3
options=$4
shift 4
source_dir=${PLUVENOR_CLONE_SOURCE:-$source_dir}
if ! git -C "$source_dir" rev-parse HEAD >/dev/null 2>&1; then
  echo "not a git checkout: nothing to clone"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Configures and builds the clone at $1 into $1/out, and installs into $1/$2.
build_and_install() {
  local clone=$1 prefix=$2
  if [[ ! -d $clone/out ]]; then
    local configure=(-S "$clone" -B "$clone/out" -DCMAKE_BUILD_TYPE="$build_type" -DPLUVENOR_BUILD_TESTS=OFF)
    [[ $toolchain == native ]] || configure+=(--toolchain "$clone/cmake/toolchains/$toolchain")
    # shellcheck disable=SC2086 # the options are words
    cmake "${configure[@]}" $options >>"$clone.log" 2>&1 || { cat "$clone.log"; exit 1; }
  fi
  cmake --build "$clone/out" --target "${targets[@]}" -j 4 >>"$clone.log" 2>&1 || { cat "$clone.log"; exit 1; }
  cmake --install "$clone/out" --prefix "$clone/$prefix" >>"$clone.log" 2>&1 || { cat "$clone.log"; exit 1; }
}

# Every file installed in directory $1 is in $2 with the same bytes.
status=0
compare() {
  local files file
  files=$(cd "$1" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  [[ -n $files ]] || { echo "nothing was installed"; exit 1; }
  for file in $files; do
    if cmp -s "$1/$file" "$2/$file"; then
      echo "$file: identical, sha256 $(sha256sum <"$1/$file" | cut -d' ' -f1)"
    else
      echo "$file: DIFFERS ($3)"
      status=1
    fi
  done
}

targets=("$@")
clones=(one another-clone-at-a-longer-path)
# One commit for all, even if the source moves on meanwhile.
head=$(git -C "$source_dir" rev-parse HEAD)
for clone in "${clones[@]}"; do
  git clone --quiet --no-hardlinks "$source_dir" "$work/$clone"
  git -C "$work/$clone" reset --quiet --hard "$head"
  build_and_install "$work/$clone" dist
done
echo "Two clones at different paths:"
compare "$work/one/dist" "$work/${clones[1]}/dist" "between the two clones"

# Nothing changed, nothing relinks: the commit and date files stay as they are.
cmake --build "$work/one/out" --target "${targets[@]}" -j 4 >"$work/one-again.log" 2>&1 || { cat "$work/one-again.log"; exit 1; }
if grep "Linking" "$work/one-again.log"; then
  echo "an unchanged clone, built again, relinks"
  status=1
fi

# The commit as a git archive, inside another repository that has a commit
# and a change of its own: the archive's stamp gives its commit and time.
outer=$work/outer
mkdir "$outer"
git -C "$outer" init --quiet
echo outer >"$outer/file.txt"
git -C "$outer" add file.txt
GIT_COMMITTER_DATE=@1700000000 git -C "$outer" -c user.name=outer -c user.email=outer@invalid commit --quiet -m outer
echo changed >>"$outer/file.txt"
mkdir "$outer/archive"
git -C "$work/one" archive HEAD | tar -x -C "$outer/archive"
build_and_install "$outer/archive" dist
echo "A clone, beside a git archive of its commit unpacked inside another repository:"
compare "$work/one/dist" "$outer/archive/dist" "between a clone and a git archive of its commit"

# A new commit, a day later, that changes no source: the built checkout,
# rebuilt, gives what a fresh clone of that commit gives.
cd "$work/one"
echo >>README.md
GIT_COMMITTER_DATE="@$(($(git log -1 --format=%ct) + 86400))" \
  git -c user.name=pluvenor -c user.email=pluvenor@invalid commit --quiet -a -m "README only"
cd - >/dev/null
build_and_install "$work/one" dist-after-commit
git clone --quiet --no-hardlinks "$work/one" "$work/fresh-clone-of-the-new-commit"
build_and_install "$work/fresh-clone-of-the-new-commit" dist
echo "The built clone rebuilt after a new commit, beside a fresh clone of that commit:"
compare "$work/one/dist-after-commit" "$work/fresh-clone-of-the-new-commit/dist" \
  "between the rebuilt checkout and a fresh clone of its commit"

# SOURCE_DATE_EPOCH given to the build of a built checkout dates every PE file.
SOURCE_DATE_EPOCH=1700000000 build_and_install "$work/one" dist-dated
for file in $(cd "$work/one/dist-dated" && find . -type f -name '*.dll*' -o -type f -name '*.exe*'); do
  stamp=$(od -An -tu4 -j $(($(od -An -tu4 -j 60 -N 4 "$work/one/dist-dated/$file") + 8)) -N 4 \
    "$work/one/dist-dated/$file" | tr -d ' ')
  if [[ $stamp == 1700000000 ]]; then
    echo "$file: dated 1700000000 by SOURCE_DATE_EPOCH"
  else
    echo "$file: PE timestamp $stamp, not the SOURCE_DATE_EPOCH 1700000000 the build was given"
    status=1
  fi
done
exit $status
