#!/usr/bin/env bash
# Every test through one ctest run: the Linux library with its JVM tests and
# valgrind, the same native tests under the sanitizers, a few seconds of each
# fuzz target over its corpus, the x86 and x64 DLLs under Wine, and the ARM64
# DLL under the emulated arm64 Wine.
set -euo pipefail
cd "$(dirname "$0")"

usage() {
  cat <<'HELP'
Usage: ./test.sh [CTEST ARGUMENTS...]

Builds the trees (Linux, asan, fuzz, mingw-x86, mingw-arm64, mingw-x64) whose tests the
arguments select and runs those tests in one ctest run: every tree without
-L, only the labelled trees with it. Arguments go to ctest, for example:

  ./test.sh -L jvm            the JVM tests: Linux, and the Windows JVM under Wine
  ./test.sh -L wine-x86       everything in the 32-bit Windows tree
  ./test.sh -R CodePage       tests whose name matches
  ./test.sh -N                list the tests, building nothing (GoogleTest
                              cases show once their program is built)

Labels, by kind of test:
  native     GoogleTest tests of the library (linked in, or the DLL's sources)
  dll        the built DLLs: loaded as a JVM loads them, the built-file check,
             reproducible builds, signing, load/unload cycles
  jvm        a real JVM under -Xcheck:jni: OpenJDK 17 and 25 on Linux, and
             64-bit Windows OpenJDKs 21 and 25 under Wine with the x64 DLL
             (names say which: jvm17., jvm25., wine-x64.jvm21. ...)
  fuzz       each libFuzzer target for a few seconds over its corpus
  valgrind   memcheck over the native tests
  release    what the release engineer checks: two clones build identical
             dist/ files (also dll)
  layers     the include rules refuse every forbidden include (Linux tree)
  loader     the loader jar: its tests in the Linux JVM, its table in the
             Windows JVM under Wine, a Maven build against it (also jvm)
  readme     every command block of README.md, run in a fresh clone after
             ./build.sh (also release; Linux tree)
  second-wine-prefix
             tests in a second Wine prefix, a registry of their own (the
             Windows JDK 25's): the run prepares that prefix only for them
Labels, by tree (test names start with the same prefix):
  linux      the Linux library (no prefix)
  asan       AddressSanitizer and UndefinedBehaviorSanitizer (asan.)
  wine-x86   the 32-bit DLL and its tests under Wine (wine-x86.)
  wine-x64   the 64-bit DLL and its tests under Wine (wine-x64.)
  wine-arm64 the ARM64 DLL and its tests under the emulated arm64 Wine
             (wine-arm64.): a native JNI host, no JVM
HELP
}
for argument in "$@"; do
  if [[ $argument == -h || $argument == --help ]]; then
    usage
    exit 0
  fi
done

source scripts/wine-session.sh

# The trees whose tests the arguments can select: all of them, unless -L
# names labels of known trees. Several -L must all match a test, so their
# trees intersect.
all_trees="default asan fuzz mingw-x86 mingw-arm64 mingw-x64"
trees_of_label() {
  case $1 in
    linux | valgrind | layers | readme) echo default ;;
    asan) echo asan ;;
    fuzz) echo fuzz ;;
    # Each tree's inspect is also given the other tree's DLL.
    wine-x86) echo mingw-x86 mingw-arm64 mingw-x64 ;;
    # The 64-bit JVM is also given the 32-bit DLL, to see it refused; the
    # loader jar in the x64 tree carries the x86 and ARM64 DLLs.
    wine-x64) echo mingw-x64 mingw-x86 mingw-arm64 ;;
    wine-arm64) echo mingw-arm64 ;;
    jvm | loader) echo default mingw-x64 mingw-x86 mingw-arm64 ;;
    second-wine-prefix) echo mingw-x64 mingw-x86 mingw-arm64 ;;
    native) echo default asan mingw-x86 mingw-arm64 mingw-x64 ;;
    dll) echo mingw-x86 mingw-arm64 mingw-x64 ;;
    release) echo default mingw-x86 mingw-arm64 mingw-x64 ;;
    *) echo "$all_trees" ;;
  esac
}
selected=" $all_trees "
arguments=("$@")
for ((i = 0; i < ${#arguments[@]}; i++)); do
  case ${arguments[i]} in
    -L | --label-regex) label=${arguments[i + 1]:-} ;;
    -L* ) label=${arguments[i]#-L} ;;
    *) continue ;;
  esac
  # In the order of all_trees: the x64 tree takes the x86 and ARM64 DLLs into its loader jar.
  narrowed=" "
  for tree in $selected; do
    [[ " $(trees_of_label "$label") " == *" $tree "* ]] && narrowed+="$tree "
  done
  selected=$narrowed
done

# What the selected trees need, and nothing more.
groups=()
for tree in $selected; do
  case $tree in
    default) groups+=(linux linux-jvm) ;;
    asan) groups+=(linux) ;;
    fuzz) groups+=(fuzz) ;;
    mingw-x86) groups+=(windows) ;;
    mingw-x64) groups+=(windows windows-jvm) ;;
    mingw-arm64) groups+=(windows-arm64) ;;
  esac
done
scripts/install-deps.sh $(printf '%s\n' "${groups[@]}" | sort -u)

# -N lists the tests of the trees as they are configured, building nothing:
# GoogleTest cases appear once their program has been built.
list_only=false
for argument in "$@"; do
  [[ $argument == -N || $argument == --show-only* ]] && list_only=true
done

# One run of this checkout's builds and tests at a time: a ./build.sh or
# another ./test.sh waits until this one is done. A listing takes no turn.
source scripts/checkout-lock.sh
$list_only || checkout_lock_take
jobs=$(nproc)
root=$(pwd)
mkdir -p build/logs
# Tests with several trees' worth run in one ctest run, from a directory
# made for this run alone: no tree's own ctest picks up another's tests.
run_directory=build/test-run
$list_only && run_directory=build/test-list
rm -rf "$run_directory"
mkdir -p "$run_directory"
for tree in $selected; do
  if $list_only; then
    [[ -f build/$tree/CTestTestfile.cmake ]] || cmake --preset "$tree" >>"build/logs/$tree.log" 2>&1
  else
    scripts/build-tree.sh "$tree"
  fi
  echo "subdirs(\"$root/build/$tree\")" >>"$run_directory/CTestTestfile.cmake"
done
if $list_only; then
  exec ctest --test-dir "$run_directory" "$@"
fi

# Wine only when a selected test runs under it; the emulated arm64 Wine only
# for the ARM64 tree's tests, beside the others.
listing=$(ctest --test-dir "$run_directory" -N "$@")
if grep -qE '^ +Test +#[0-9]+: wine-arm64\.' <<<"$listing"; then
  wine_arm64_session_start || true
fi
if grep -qE '^ +Test +#[0-9]+: wine-(x86|x64)\.' <<<"$listing"; then
  # Tests labelled second-wine-prefix run in a registry of their own.
  if grep -qE '^ +Test +#' <<<"$(ctest --test-dir "$run_directory" -N "$@" -L second-wine-prefix)"; then
    wine_second_session_start
  fi
  wine_session_start
fi
status=0
ctest --test-dir "$run_directory" -j "$jobs" "$@" || status=$?

# Under load, Wine's launcher now and then fails to start a program at all,
# before any of it runs ("Application could not be started, ..." and
# "ShellExecuteEx failed: Internal error."), and now and then a GoogleTest
# program crashes in Wine's process teardown after it printed that every one
# of its tests passed. When every failed test failed one of these two ways,
# those tests run once more, and their second run is the result.
log=$run_directory/Testing/Temporary/LastTest.log
failed_list=$run_directory/Testing/Temporary/LastTestsFailed.log
if ((status != 0)) && [[ -f $log && -s $failed_list ]]; then
  not_started=$(awk '/^[0-9]+\/[0-9]+ Testing: / { test = $3; launcher = 0; passed = 0; failing = 0 }
       /^ShellExecuteEx failed: Internal error\.$/ { launcher = 1 }
       /^\[  PASSED  \] [0-9]+ tests?\.$/ { passed = 1 }
       /^\[  FAILED  \]/ { failing = 1 }
       /^Test Failed\.$/ && (launcher || (test ~ /^wine-/ && passed && !failing)) { print test }' "$log" | sort -u)
  failed=$(cut -d: -f2- "$failed_list" | sort -u)
  if [[ -n $not_started && $not_started == "$failed" ]]; then
    echo "Wine did not start these tests' programs, or ended them after all their tests passed; running them once more:"
    sed 's/^/  /' <<<"$not_started"
    status=0
    ctest --test-dir "$run_directory" --rerun-failed "$@" || status=$?
  fi
fi

# ctest lists skipped tests without their reasons; the tests' output has them.
log=$run_directory/Testing/Temporary/LastTest.log
if [[ -f $log ]] && grep -qE 'Skipped$|Assumption failed' "$log"; then
  echo "Why they were skipped:"
  awk '/^[0-9]+\/[0-9]+ Testing: / { test = $3 }
       skip_next { print "  " test ": " $0; skip_next = 0 }
       /: Skipped$/ { skip_next = 1 }
       /Assumption failed:/ { print "  " test ": " substr($0, index($0, "Assumption failed:")) }' "$log" | sort -u
fi
scripts/print-elapsed.sh ./test.sh "$SECONDS"
exit $status
