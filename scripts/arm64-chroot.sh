#!/usr/bin/env bash
# Runs an arm64 Linux program, such as Debian's arm64 Wine, in this machine's
# arm64 root (scripts/install-deps.sh windows-arm64 makes it), emulated by
# qemu-user-static through binfmt_misc:
#
#   scripts/arm64-chroot.sh PROGRAM [ARGUMENTS...]
#
# The root is shared by every checkout and left as it is; what a run writes
# is this checkout's own: each call gets a mount namespace of its own with
# /proc, /dev, this checkout at its own path (so Wine's Z: names the same
# files) and, as the root's /tmp, build/arm64-wine-tmp, where the
# wineserver of this checkout's arm64 prefix keeps its socket. Needs root.
set -euo pipefail
checkout=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
root=${PLUVENOR_ARM64_ROOT:-/var/cache/pluvenor/arm64-wine-bookworm}
if ! grep -qs '^enabled' /proc/sys/fs/binfmt_misc/qemu-aarch64; then
  echo "arm64-chroot.sh: qemu-aarch64 is not registered with binfmt_misc: no arm64 program runs here" \
       "(scripts/install-deps.sh windows-arm64 registers it where binfmt_misc can be mounted)" >&2
  exit 1
fi
if [[ ! -f $root/.pluvenor-complete ]]; then
  echo "arm64-chroot.sh: no complete arm64 root in $root: run scripts/install-deps.sh windows-arm64" >&2
  exit 1
fi
tmp=$checkout/build/arm64-wine-tmp
mkdir -p "$tmp"
chmod 1777 "$tmp"
exec unshare --mount --propagation private /bin/sh -c '
  root=$1 tmp=$2 checkout=$3 working=$4
  shift 4
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  mount --bind "$tmp" "$root/tmp"
  # The checkout'"'"'s mount point: an empty folder (in the checkout'"'"'s own /tmp
  # when the checkout is under /tmp).
  [ -d "$root$checkout" ] || mkdir -p "$root$checkout"
  mount --bind "$checkout" "$root$checkout"
  # chroot starts in /: back to the caller'"'"'s folder, which the root shows
  # when it is in the checkout.
  exec chroot "$root" /bin/sh -c '"'"'cd "$0" 2>/dev/null || cd /; exec "$@"'"'"' "$working" "$@"
' arm64-chroot "$root" "$tmp" "$checkout" "$PWD" "$@"
