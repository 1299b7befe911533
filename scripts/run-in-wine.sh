#!/usr/bin/env bash
# Runs one Windows program under Wine, in a session of this checkout's Wine
# prefix (build/wine-prefix, or the one PLUVENOR_WINEPREFIX names), and ends
# the session when the program ends: the prefix's lock is held only
# meanwhile, and Ctrl-C stops the program and the session, not the shell.
# The exit code is the program's.
#
#   scripts/run-in-wine.sh PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
if (($# == 0)) || [[ $1 == -h || $1 == --help ]]; then
  sed -n '2,/^$/p' "$0" | sed '/^$/d; s/^# \{0,1\}//'
  (($# > 0))
  exit
fi
here=$(dirname "$0")
source "$here/wine-session.sh"
# The session's own messages go to stderr: stdout is the program's.
wine_session_start >&2
status=0
"$here/../cmake/wine-run.sh" "$@" || status=$?
exit $status
