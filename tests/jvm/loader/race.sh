#!/usr/bin/env bash
# Starts COUNT JVMs at once, each preparing and loading the same copy in the
# same empty folder, and requires each to succeed, under checked JNI without
# a warning, and all to have loaded the same file.
#
#   race.sh JAVA WORK_DIR COUNT JVM_COMMAND...
#
# JAVA is the JVM's java program: without it the test skips.
set -uo pipefail
java=$1
work=$2
count=$3
shift 3
if [[ ! -e $java ]]; then
  echo "no JVM at $java: scripts/install-deps.sh windows-jvm linux-jvm unpacks it"
  exit 0
fi
rm -rf "$work"
mkdir -p "$work"
for ((i = 0; i < count; i++)); do
  "$@" >"$work/jvm$i.log" 2>&1 &
done
status=0
for ((i = 0; i < count; i++)); do
  wait -n || status=1
done
for ((i = 0; i < count; i++)); do
  echo "JVM $i: $(cat "$work/jvm$i.log")"
  if grep -qE 'WARNING|FATAL ERROR' "$work/jvm$i.log"; then
    status=1
  fi
done
files=$(sed -n 's/^OK: loaded \([^;]*\);.*/\1/p' "$work"/jvm*.log | sort -u)
if [[ $(grep -c . <<<"$files") != 1 || $(grep -l '^OK: loaded' "$work"/jvm*.log | wc -l) != "$count" ]]; then
  echo "FAIL: not all $count JVMs loaded one and the same file: $files"
  status=1
fi
exit $status
