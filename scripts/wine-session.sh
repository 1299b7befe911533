# Sourced by test.sh and build.sh: gives this run a scratch Wine prefix with a
# wineserver that stays up, so each Windows test program starts in
# milliseconds. Everything is removed again when the calling script exits.

PLUVENOR_WINEPREFIX=$(mktemp -d /tmp/pluvenor-wine.XXXXXX)/prefix
export PLUVENOR_WINEPREFIX

wine_session_end() {
  WINEPREFIX=$PLUVENOR_WINEPREFIX wineserver -k 2>/dev/null || true
  rm -rf "$(dirname "$PLUVENOR_WINEPREFIX")"
}
trap wine_session_end EXIT

echo "Preparing a scratch Wine prefix in $PLUVENOR_WINEPREFIX"
(
  export WINEPREFIX=$PLUVENOR_WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wineboot --init >/dev/null 2>&1 </dev/null
  wineserver -w
  wineserver -p
  # Start Wine's own services now, detached from any test's output pipes.
  wine cmd /c exit >/dev/null 2>&1 </dev/null
)
