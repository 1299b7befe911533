#!/bin/sh
# Runs a Windows ARM64 program under Debian's arm64 Wine, emulated in the
# machine's arm64 root (scripts/arm64-chroot.sh), in this checkout's arm64
# prefix (PLUVENOR_ARM64_WINEPREFIX, or else build/arm64-wine-prefix).
set -e
checkout=$(cd "$(dirname "$0")/.." && pwd)
WINEPREFIX=${PLUVENOR_ARM64_WINEPREFIX:-$checkout/build/arm64-wine-prefix}
export WINEPREFIX
# Wine keeps its server's socket under TMPDIR: the root's /tmp, where the
# session's server is, whatever a test gives its own scripts.
export TMPDIR=/tmp
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=${PLUVENOR_WINE_LANG:-en_US.UTF-8}
export LC_ALL=$LANG
# wine64 itself: Debian's wine script would ask for the 32-bit Wine first.
exec "$checkout/scripts/arm64-chroot.sh" /usr/lib/wine/wine64 "$@"
