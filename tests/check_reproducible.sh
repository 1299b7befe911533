#!/usr/bin/env bash
# Clones the source repository twice, at paths of different lengths, builds
# in each what this tree ships into dist/ (TARGETS, with the toolchain file
# TOOLCHAIN, or "native"), installs it, and requires every installed file to
# be byte-identical in both: each one SHA256SUMS lists.
#
#   check_reproducible.sh SOURCE_DIR TOOLCHAIN BUILD_TYPE "CMAKE OPTIONS" TARGET...
set -euo pipefail
source_dir=$1
toolchain=$2
build_type=$3
options=$4
shift 4
if ! git -C "$source_dir" rev-parse HEAD >/dev/null 2>&1; then
  echo "not a git checkout: nothing to clone"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

clones=(one another-clone-at-a-longer-path)
for clone in "${clones[@]}"; do
  git clone --quiet --no-hardlinks "$source_dir" "$work/$clone"
  configure=(-S "$work/$clone" -B "$work/$clone/out" -DCMAKE_BUILD_TYPE="$build_type" -DPLUVENOR_BUILD_TESTS=OFF)
  [[ $toolchain == native ]] || configure+=(--toolchain "$work/$clone/cmake/toolchains/$toolchain")
  # shellcheck disable=SC2086 # the options are words
  cmake "${configure[@]}" $options >"$work/$clone.log" 2>&1 || { cat "$work/$clone.log"; exit 1; }
  cmake --build "$work/$clone/out" --target "$@" -j 4 >>"$work/$clone.log" 2>&1 || { cat "$work/$clone.log"; exit 1; }
  cmake --install "$work/$clone/out" --prefix "$work/$clone/dist" >>"$work/$clone.log" 2>&1 ||
    { cat "$work/$clone.log"; exit 1; }
done
status=0
files=$(cd "$work/one/dist" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[[ -n $files ]] || { echo "nothing was installed"; exit 1; }
for file in $files; do
  if cmp -s "$work/one/dist/$file" "$work/${clones[1]}/dist/$file"; then
    echo "$file: identical, sha256 $(sha256sum <"$work/one/dist/$file" | cut -d' ' -f1)"
  else
    echo "$file: DIFFERS between the two clones"
    status=1
  fi
done
exit $status
