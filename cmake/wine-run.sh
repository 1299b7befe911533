#!/bin/sh
# Runs a Windows program under Wine, in the scratch prefix of this test run
# (PLUVENOR_WINEPREFIX), or in a shared one under /tmp when none is set.
set -e
if [ -n "$PLUVENOR_WINEPREFIX" ]; then
  WINEPREFIX=$PLUVENOR_WINEPREFIX
else
  WINEPREFIX=/tmp/pluvenor-wineprefix-$(id -u)
fi
export WINEPREFIX
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko install prompts; the ANSI code page is Windows-1252.
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8
exec wine "$@"
