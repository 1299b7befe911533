#!/usr/bin/env bash
# The session of the arm64 prefix (scripts/wine-session.sh,
# wine_arm64_session_start): makes it ready, writes "ready" (or "failed") to
# the fifo READY, and keeps it until its input closes.
#
#   scripts/arm64-wine-session.sh READY
set -uo pipefail
ready=$1
checkout=$(cd "$(dirname "$0")/.." && pwd)
exec 3>"$ready" >&2
PLUVENOR_WINEPREFIX=${PLUVENOR_ARM64_WINEPREFIX:-$checkout/build/arm64-wine-prefix}
source "$checkout/scripts/wine-session.sh"
_wine_runner=("$checkout/scripts/arm64-chroot.sh")
if ! "$checkout/scripts/arm64-chroot.sh" /bin/true; then
  echo failed >&3
  exit 1
fi
if ! wine_session_start 3>&-; then
  echo failed >&3
  exit 1
fi
echo ready >&3
exec 3>&-
cat >/dev/null
