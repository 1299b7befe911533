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
# No Mono or Gecko install prompts. Wine's ANSI code page follows the locale:
# Windows-1252 unless a test asks for another (ja_JP.UTF-8 gives 932).
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=${PLUVENOR_WINE_LANG:-en_US.UTF-8}
export LC_ALL=$LANG
exec wine "$@"
