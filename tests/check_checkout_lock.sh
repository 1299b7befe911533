#!/usr/bin/env bash
# Each command that builds a checkout waits for build/checkout.lock before it
# does anything: with the lock held here, in a fresh clone, the command is
# seen blocked on the lock in the kernel (/proc/locks) with nothing begun
# (no build/logs, no tree configured) and no line after its "Waiting"; once
# the lock is let go it goes on to build. What it says is not taken for
# what it does.
#
#   check_checkout_lock.sh SOURCE_DIR
set -euo pipefail
source_dir=${PLUVENOR_CLONE_SOURCE:-$1}
if ! git -C "$source_dir" rev-parse HEAD >/dev/null 2>&1; then
  echo "not a git checkout: nothing to clone"
  exit 77
fi
work=$(mktemp -d)
clone=$work/pluvenor
started=""
cleanup() {
  if [[ -n $started ]]; then
    kill -- "-$started" 2>/dev/null || true
    wait "$started" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
git clone --quiet "$source_dir" "$clone"
cd "$clone"
unset PLUVENOR_WINEPREFIX WINEPREFIX
status=0
fail() { echo "FAIL: $*"; status=1; }

# Whether the kernel holds a process blocked on the lock file.
blocked_on() {
  local inode
  inode=$(stat -c %i "$1")
  grep -q -- "-> .*:$inode " /proc/locks
}

# What a build makes first under build/: its logs folder, a configured tree.
begun() {
  find build -mindepth 1 -maxdepth 2 \( -path build/logs -o -name CMakeFiles -o -name CMakeCache.txt \) | head -n 3
}

# Polls up to 60 s (0.1 s apart) for the condition; false when it never held.
poll() {
  local _
  for _ in $(seq 600); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
has_begun() { [[ -n $(begun) ]]; }
said_waiting() { grep -q "Waiting for another build in this checkout" "$work/out"; }
gone() { ! kill -0 "$started" 2>/dev/null; }
settled() { blocked_on build/checkout.lock || has_begun || gone; }

for command in scripts/build-dlls.sh ./build.sh "./test.sh -L layers"; do
  read -ra argv <<<"$command"
  rm -rf build
  mkdir build
  exec {held}>build/checkout.lock
  flock -n "$held"
  # Its own process group, so that it ends with every child; not given the
  # lock's descriptor, which would keep the lock held after it is let go.
  setsid "${argv[@]}" >"$work/out" 2>&1 {held}>&- &
  started=$!
  if ! poll said_waiting; then
    fail "$command did not say it waits: $(head -c 300 "$work/out")"
  elif ! poll settled || ! blocked_on build/checkout.lock; then
    fail "$command is not blocked on build/checkout.lock while it is held"
  fi
  # Seen blocked: nothing of the build has begun, and nothing was said after the wait.
  ! gone || fail "$command ended while the lock was held"
  [[ -z $(begun) ]] || fail "$command began while the lock was held: $(begun | tr '\n' ' ')"
  tail -n 1 "$work/out" | grep -q "Waiting for another build" ||
    fail "$command went on while the lock was held: $(head -c 300 "$work/out")"
  exec {held}>&-
  poll has_begun || fail "$command did not go on once the lock was let go: $(head -c 300 "$work/out")"
  kill -- "-$started" 2>/dev/null || true
  wait "$started" 2>/dev/null || true
  started=""
  ((status == 0)) && echo "$command waited, blocked on the lock with nothing begun, and went on once it was let go"
done
exit $status
