#!/usr/bin/env bash
# Runs that share a Wine prefix, in a scratch prefix of their own: a run
# stopped by Ctrl-C removes the service keys it made, in its second prefix
# too, and lets that go; the keys a killed run
# left are gone when the next run starts, whose call of the DLL then gets an
# empty array; and a second run waits, saying so, while the first holds the
# prefix.
#
#   check_interrupted_runs.sh SOURCE_DIR INSPECT_EXE
set -euo pipefail
source_dir=$1
inspect=$2
work=$(mktemp -d)
export PLUVENOR_WINEPREFIX=$work/prefix
cleanup() {
  WINEPREFIX=$PLUVENOR_WINEPREFIX wineserver -k 2>/dev/null || true
  WINEPREFIX=$PLUVENOR_WINEPREFIX.second wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A run that makes a service key and then waits until told to stop. With
# "second", it has a second prefix too and makes the key there as well.
export SOURCE_DIR=$source_dir WORK=$work
cat >"$work/run.sh" <<'SCRIPT'
source "$SOURCE_DIR/scripts/wine-session.sh"
[[ ${2:-} == second ]] && wine_second_session_start
wine_session_start
_wine_env wine reg add "HKLM\\SYSTEM\\CurrentControlSet\\Services\\$1" /v ImagePath /d 'c:\left\bin\x.exe' /f \
  >/dev/null 2>&1
if [[ ${2:-} == second ]]; then
  PLUVENOR_WINEPREFIX=$PLUVENOR_WINEPREFIX.second _wine_env wine reg add \
    "HKLM\\SYSTEM\\CurrentControlSet\\Services\\$1" /v ImagePath /d 'c:\left\bin\x.exe' /f >/dev/null 2>&1
fi
touch "$WORK/$1.ready"
while [[ ! -f "$WORK/$1.stop" ]]; do sleep 0.2; done
SCRIPT
wait_for() {
  for _ in $(seq 600); do [[ -e $1 ]] && return 0; sleep 0.1; done
  echo "FAIL: waited in vain for $1"
  exit 1
}
in_registry() { grep -qF "Services\\\\$1]" "${2:-$PLUVENOR_WINEPREFIX}/system.reg"; }
status=0
fail() { echo "FAIL: $*"; status=1; }
second_session_ended() {
  in_registry "$1" "$PLUVENOR_WINEPREFIX.second" && fail "the key of $2 is still in its second prefix"
  flock -n "$PLUVENOR_WINEPREFIX.second.lock" true || fail "the second prefix is still held after $2"
  if WINEPREFIX=$PLUVENOR_WINEPREFIX.second wineserver -k 2>/dev/null; then
    fail "the second prefix's wineserver was still up after $2"
  fi
}

# Each run in a process group of its own, as a terminal runs a command.
set -m
bash "$work/run.sh" VelmorServiceCtrlC second &
wait_for "$work/VelmorServiceCtrlC.ready"
kill -INT -- "-$!"
wait "$!" || true
in_registry VelmorServiceCtrlC && fail "the key of a run stopped by Ctrl-C is still there"
second_session_ended VelmorServiceCtrlC "a run stopped by Ctrl-C"
echo "Ctrl-C: the run removed its keys, in both prefixes"

bash "$work/run.sh" VelmorServiceKilled &
wait_for "$work/VelmorServiceKilled.ready"
kill -KILL -- "-$!"
wait "$!" 2>/dev/null || true
# Whatever the server still held goes to disk: the key is left behind.
WINEPREFIX=$PLUVENOR_WINEPREFIX wineserver -k 2>/dev/null || true
WINEPREFIX=$PLUVENOR_WINEPREFIX wineserver -w 2>/dev/null || true
in_registry VelmorServiceKilled || fail "the killed run left no key to test with"
out=$(
  source "$source_dir/scripts/wine-session.sh"
  wine_session_start 2>&1
  _wine_env wine "$inspect" --json >"$work/next-run.json"
)
python3 "$source_dir/tests/strict_json.py" <"$work/next-run.json" || fail "the next run's --json is not strict JSON"
out+=$(cat "$work/next-run.json")
in_registry VelmorServiceKilled && fail "the key of a killed run is still there"
grep -qF '"kind": "array", "strings": []' <<<"$out" || fail "the next run's call does not get String[0]: $out"
echo "kill -9: the next run removed the key and its call got String[0]"

bash "$work/run.sh" VelmorServiceFirst second &
first=$!
wait_for "$work/VelmorServiceFirst.ready"
(
  source "$source_dir/scripts/wine-session.sh"
  wine_session_start
  echo "second run started"
) >"$work/second.log" 2>&1 &
second=$!
sleep 2
grep -q "Waiting for another run that uses" "$work/second.log" || fail "the second run does not say it waits"
grep -q "second run started" "$work/second.log" && fail "the second run did not wait"
touch "$work/VelmorServiceFirst.stop"
wait "$first"
wait "$second"
grep -q "second run started" "$work/second.log" || fail "the second run never started: $(cat "$work/second.log")"
second_session_ended VelmorServiceFirst "a run that ended"
echo "two runs: the second waited for the first, which ended its second prefix's session too"
exit $status
