# Sourced by the scripts that run Windows programs. wine_session_start gives
# the run a Wine prefix and a wineserver that stays up while the script runs,
# so that each Windows program starts in milliseconds. The prefix lives in
# build/wine-prefix and is reused while it is still good (same Wine version,
# fully booted); tests create and remove their own registry keys in it.
# The wineserver is stopped again when the calling script exits.

PLUVENOR_WINEPREFIX=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/wine-prefix
export PLUVENOR_WINEPREFIX

wine_session_end() {
  WINEPREFIX=$PLUVENOR_WINEPREFIX wineserver -k 2>/dev/null || true
}

wine_session_start() {
  local ready="$PLUVENOR_WINEPREFIX/.pluvenor-ready" version
  version=$(wine --version 2>/dev/null || echo unknown)
  trap wine_session_end EXIT
  (
    export WINEPREFIX=$PLUVENOR_WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    if [[ ! -f $ready || $(cat "$ready") != "$version" || ! -f $PLUVENOR_WINEPREFIX/system.reg ]]; then
      echo "Preparing a Wine prefix in $PLUVENOR_WINEPREFIX (once per checkout, about 15 s)"
      rm -rf "$PLUVENOR_WINEPREFIX"
      mkdir -p "$(dirname "$PLUVENOR_WINEPREFIX")"
      wineboot --init >/dev/null 2>&1 </dev/null
      wineserver -w
      echo "$version" >"$ready"
    fi
    wineserver -p
    # Start Wine's own services now, detached from any test's output pipes.
    wine cmd /c exit >/dev/null 2>&1 </dev/null
  )
}
