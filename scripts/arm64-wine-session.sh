#!/usr/bin/env bash
# The session of the arm64 prefix (scripts/wine-session.sh,
# wine_arm64_session_start): makes it ready, writes "ready" (or "failed") to
# the fifo READY, and keeps it until the process OWNER has ended. What it
# says once ready (the keys a run left) goes to build/logs/arm64-wine-session.log,
# not to the output of a run that is over.
#
#   scripts/arm64-wine-session.sh READY OWNER
set -uo pipefail
ready=$1
owner=$2
checkout=$(cd "$(dirname "$0")/.." && pwd)
exec 3>"$ready" </dev/null >&2
PLUVENOR_WINEPREFIX=${PLUVENOR_ARM64_WINEPREFIX:-$checkout/build/arm64-wine-prefix}
source "$checkout/scripts/wine-session.sh"
_wine_runner=("$checkout/scripts/arm64-chroot.sh")
if ! "$checkout/scripts/arm64-chroot.sh" /bin/true || ! wine_session_start 3>&-; then
  echo failed >&3
  exit 1
fi
echo ready >&3
exec 3>&-
mkdir -p "$checkout/build/logs"
exec >>"$checkout/build/logs/arm64-wine-session.log" 2>&1
while kill -0 "$owner" 2>/dev/null; do
  sleep 1
done
