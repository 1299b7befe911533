#!/bin/sh
# Runs a Windows program under Wine, in the prefix the calling script prepared
# (PLUVENOR_WINEPREFIX), or else in the checkout's build/wine-prefix.
set -e
if [ -n "$PLUVENOR_WINEPREFIX" ]; then
  WINEPREFIX=$PLUVENOR_WINEPREFIX
else
  WINEPREFIX=$(cd "$(dirname "$0")/.." && pwd)/build/wine-prefix
fi
# The second prefix of a session (scripts/wine-session.sh), for tests that
# have a registry of their own.
if [ -n "$PLUVENOR_WINE_SECOND_PREFIX" ]; then
  WINEPREFIX=$WINEPREFIX.second
fi
export WINEPREFIX
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko install prompts. Wine's ANSI code page follows the locale:
# Windows-1252 unless a test asks for another (ja_JP.UTF-8 gives 932).
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=${PLUVENOR_WINE_LANG:-en_US.UTF-8}
export LC_ALL=$LANG
exec wine "$@"
