#!/usr/bin/env bash
# clang-format and clang-tidy over the C++ sources, using the default build
# tree's compile commands (built first if missing).
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v run-clang-tidy >/dev/null || ! command -v clang-format >/dev/null; then
  as_root=(); [[ $(id -u) -ne 0 ]] && as_root=(sudo)
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends clang-format clang-tidy
fi
[[ -f build/default/compile_commands.json ]] || { cmake --preset default >/dev/null && cmake --build --preset default -j "$(nproc)"; }

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
clang-format --dry-run -Werror "${sources[@]}"
run-clang-tidy -p build/default -quiet 'src/' 'tools/standin_registry/' 'tests/native/' >/tmp/pluvenor-tidy.log 2>&1 \
  || { grep -E 'error:|warning:' /tmp/pluvenor-tidy.log; exit 1; }
echo "lint: clean"
