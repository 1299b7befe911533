#!/usr/bin/env bash
# Every test through one ctest run: the Linux library with its JVM tests and
# valgrind, the same native tests under the sanitizers, a few seconds of each
# fuzz target over its corpus, and both Windows DLLs under Wine.
set -euo pipefail
cd "$(dirname "$0")"

usage() {
  cat <<'HELP'
Usage: ./test.sh [CTEST ARGUMENTS...]

Builds every tree (Linux, asan, fuzz, mingw-x86, mingw-x64) and runs all their
tests in one ctest run. Arguments go to ctest, for example:

  ./test.sh -L jvm            only the JVM tests (no Wine is started)
  ./test.sh -L wine-x86       everything in the 32-bit Windows tree
  ./test.sh -R CodePage       tests whose name matches
  ./test.sh -N                list the tests

Labels, by kind of test:
  native     GoogleTest tests of the library (linked in, or the DLL's sources)
  dll        the built DLLs: loaded as a JVM loads them, the built-file check,
             reproducible builds, signing, load/unload cycles
  jvm        a real JVM under -Xcheck:jni (Linux library)
  fuzz       each libFuzzer target for a few seconds over its corpus
  valgrind   memcheck over the native tests
Labels, by tree (test names start with the same prefix):
  linux      the Linux library (no prefix)
  asan       AddressSanitizer and UndefinedBehaviorSanitizer (asan.)
  wine-x86   the 32-bit DLL and its tests under Wine (wine-x86.)
  wine-x64   the 64-bit DLL and its tests under Wine (wine-x64.)
HELP
}
for argument in "$@"; do
  if [[ $argument == -h || $argument == --help ]]; then
    usage
    exit 0
  fi
done

scripts/install-deps.sh
source scripts/wine-session.sh

jobs=$(nproc)
root=$(pwd)
mkdir -p build/logs
trees=()
for preset in asan fuzz mingw-x86 mingw-x64; do
  scripts/build-tree.sh "$preset"
  trees+=("$root/build/$preset")
done
# The other trees' tests are pulled into the default tree's ctest run.
scripts/build-tree.sh default -DPLUVENOR_INCLUDE_TEST_TREES="$(IFS=';'; echo "${trees[*]}")"

# Wine only when a selected test runs under it.
listing=$(ctest --preset default -N "$@")
if grep -qE '^ +Test +#[0-9]+: wine-' <<<"$listing"; then
  wine_session_start
fi
ctest --preset default -j "$jobs" "$@"
