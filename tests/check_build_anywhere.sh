#!/usr/bin/env bash
# ./build.sh in a fresh clone at a path that no ANSI code page holds whole
# (the Windows programs get their paths from it): it exits 0, and both Wine
# demos show every sample's row and the inspect tool's answer. Then, with the
# x86 inspect tool made unable to start, two runs at once: the second waits
# for the first, and both exit non-zero, the x86 demo saying why.
#
#   check_build_anywhere.sh SOURCE_DIR
set -euo pipefail
source_dir=${PLUVENOR_CLONE_SOURCE:-$1}
if ! git -C "$source_dir" rev-parse HEAD >/dev/null 2>&1; then
  echo "not a git checkout: nothing to clone"
  exit 77
fi
work=$(mktemp -d)
clone="$work/Łódź テスト/pluvenor"
cleanup() {
  if [[ -d $clone/build/wine-prefix ]]; then
    WINEPREFIX=$clone/build/wine-prefix wineserver -k 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$(dirname "$clone")"
git clone --quiet --no-hardlinks "$source_dir" "$clone"
cd "$clone"
# The clone's own Wine prefix, not the one of the run that started this test.
unset PLUVENOR_WINEPREFIX WINEPREFIX
status=0
fail() { echo "FAIL: $*"; status=1; }

# Every sample's row in both Wine demos of a run's output; the tool's answer
# in the demos named.
shows_every_sample() {
  local run=$1 answered=$2 arch heading section kind name
  for arch in x64 x86; do
    heading="== dist/$arch/pluvenor.dll under Wine"
    section=$(awk -v heading="$heading" 'index($0, heading) == 1 { on = 1; next } /^== / { on = 0 } on' "$work/$run")
    [[ -n $section ]] || fail "$run run: no section \"$heading\""
    while IFS=$'\t' read -r kind name _; do
      case $kind in
        sample) ;;
        broken) name="+ $name" ;;
        *) continue ;;
      esac
      grep -qF "  $name " <<<"$section" || fail "$run run, $arch: no row for $name"
    done <tools/demo/samples.tsv
    if [[ " $answered " == *" $arch "* ]] && ! grep -qF "What Java gets:" <<<"$section"; then
      fail "$run run, $arch: the inspect tool's answer is missing"
    fi
  done
}
show_runs() {
  local run
  for run in "$@"; do
    echo "The $run run:"
    sed 's/^/    /' "$work/$run"
  done
}

code=0
./build.sh >"$work/fresh" 2>&1 || code=$?
((code == 0)) || fail "the fresh build exits $code"
shows_every_sample fresh "x64 x86"
if ((status != 0)); then
  show_runs fresh
  exit 1
fi
echo "from $clone: exit code 0, every sample and both tools' answers in both Wine demos"

# Not a program: Wine cannot start it. The build does not relink what is newer.
printf 'not a program\n' >build/mingw-x86/bin/pluvenor-inspect.exe
./build.sh >"$work/first" 2>&1 &
first=$!
# The first run holds the checkout before the second starts.
for _ in $(seq 300); do
  grep -q "^Building" "$work/first" && break
  sleep 0.1
done
second_code=0
./build.sh >"$work/second" 2>&1 || second_code=$?
first_code=0
wait "$first" || first_code=$?
for run in first second; do
  [[ $run == first ]] && code=$first_code || code=$second_code
  ((code != 0)) || fail "the $run run exits 0 with a demo that failed"
  shows_every_sample "$run" x64
  grep -qF "FAILED: it did not start" "$work/$run" || fail "the $run run's x86 demo does not say why it failed"
done
grep -qF "Waiting for another build in this checkout" "$work/second" || fail "the second run did not wait for the first"
if ((status != 0)); then
  show_runs first second
  exit 1
fi
echo "two runs at once: the second waited; both failed with the x86 demo (exit codes $first_code and $second_code)"
