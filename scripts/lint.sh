#!/usr/bin/env bash
# clang-format over every C++ source, and clang-tidy over them all: the
# portable code, tools and tests with the Linux tree's compile commands, the
# fuzz targets with the fuzz tree's, and the Windows-only sources (the DLL's
# entry, tests/wine, the Windows fixture and tools) with the mingw-x86 tree's,
# compiled by clang for the mingw target. Builds the trees first if missing.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v run-clang-tidy >/dev/null || ! command -v clang-format >/dev/null; then
  as_root=(); [[ $(id -u) -ne 0 ]] && as_root=(sudo)
  "${as_root[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends clang-format clang-tidy
fi
for preset in default fuzz mingw-x86; do
  [[ -f build/$preset/compile_commands.json ]] || scripts/build-tree.sh "$preset"
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

scripts/check-format.sh

status=0
tidy() {
  local database=$1
  shift
  if ! run-clang-tidy -p "$database" -quiet "$@" >"$work/tidy.log" 2>&1; then
    grep -E 'error:|warning:' "$work/tidy.log" || tail -n 20 "$work/tidy.log"
    status=1
  fi
}
tidy build/default "src/" "tests/jvm/standin_registry/" "tests/native/" "test_support/" "jni_host/"
tidy build/fuzz 'fuzz/'

# The mingw tree's commands, as clang for the same target sees them.
gcc_version=$(i686-w64-mingw32-g++-posix -dumpversion) # 12-posix
cxx_include=/usr/lib/gcc/i686-w64-mingw32/$gcc_version/include/c++
mkdir -p "$work/mingw"
sed -e 's|[^ "]*i686-w64-mingw32-g++-posix|clang++ --target=i686-w64-mingw32 -isystem '"$cxx_include"' -isystem '"$cxx_include"'/i686-w64-mingw32 -isystem '"$cxx_include"'/backward|' \
    -e 's| -fno-keep-inline-dllexport||g' \
    build/mingw-x86/compile_commands.json >"$work/mingw/compile_commands.json"
tidy "$work/mingw" 'src/native/dll_main' 'tests/wine/' 'tests/jvm/standin_registry/' 'services_fixture_windows' 'windows_registry' 'native_entry_dll' 'tools/demo/' 'tools/benchmark/' 'tools/inspect/'

((status == 0)) && echo "lint: clean"
scripts/print-elapsed.sh scripts/lint.sh "$SECONDS"
exit $status
