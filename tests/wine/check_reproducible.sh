#!/usr/bin/env bash
# Clones the source repository twice, at paths of different lengths, builds
# only the DLL target in each with the given toolchain and build type, and
# requires byte-identical DLLs and debug files.
set -euo pipefail
source_dir=$1
toolchain=$2
build_type=$3
if ! git -C "$source_dir" rev-parse HEAD >/dev/null 2>&1; then
  echo "not a git checkout: nothing to clone"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for clone in one another-clone-at-a-longer-path; do
  git clone --quiet --no-hardlinks "$source_dir" "$work/$clone"
  cmake -S "$work/$clone" -B "$work/$clone/out" --toolchain "$work/$clone/cmake/toolchains/$toolchain" \
    -DCMAKE_BUILD_TYPE="$build_type" -DPLUVENOR_BUILD_TESTS=OFF -DPLUVENOR_JAVA=OFF >"$work/$clone.log" 2>&1 \
    || { cat "$work/$clone.log"; exit 1; }
  cmake --build "$work/$clone/out" --target pluvenor -j 2 >>"$work/$clone.log" 2>&1 || { cat "$work/$clone.log"; exit 1; }
done
status=0
for file in pluvenor.dll pluvenor.dll.debug; do
  if cmp "$work/one/out/bin/$file" "$work/another-clone-at-a-longer-path/out/bin/$file"; then
    echo "$file: identical, sha256 $(sha256sum <"$work/one/out/bin/$file" | cut -d' ' -f1)"
  else
    status=1
  fi
done
exit $status
