#!/usr/bin/env bash
# clang-format over every C++ source the repository tracks, changing nothing:
# fails on the first file that is not formatted as .clang-format says. CI runs
# it before the tests; `clang-format -i FILE...` fixes what it finds.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang-format >/dev/null; then
  as_root=(); [[ $(id -u) -ne 0 ]] && as_root=(sudo)
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends clang-format >/dev/null
fi
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run -Werror "${sources[@]}"
echo "format: ${#sources[@]} C++ files clean"
