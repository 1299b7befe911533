# Sourced by the scripts that run Windows programs. wine_session_start gives
# the run a Wine prefix and a wineserver that stays up while the script runs,
# so that each Windows program starts in milliseconds. The prefix lives in
# build/wine-prefix (or PLUVENOR_WINEPREFIX) and is reused while it is still
# good (same Wine version, fully booted); tests create and remove their own
# registry keys in it.
#
# One run at a time uses a prefix: a second waits, saying so, until the first
# is done. Each session starts and ends by removing every Services key that
# Wine itself did not make, so that keys an interrupted or killed run left
# behind never reach a later one. The wineserver is stopped again when the
# calling script exits, Ctrl-C and kill included.
#
# wine_second_session_start, before wine_session_start, gives the run a
# second prefix beside the first (PLUVENOR_WINEPREFIX.second, which
# cmake/wine-run.sh uses when PLUVENOR_WINE_SECOND_PREFIX is set): a registry
# of its own, so that its tests need not wait for the first's. Its session
# runs the same way in a shell of its own, and ends with the first.

if [[ -z ${PLUVENOR_WINEPREFIX:-} ]]; then
  PLUVENOR_WINEPREFIX=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build/wine-prefix
fi
export PLUVENOR_WINEPREFIX

# Run in a subshell or with the prefix's environment; through
# _wine_runner, when set, the command that runs Wine's programs (the arm64
# root's, for the arm64 prefix).
_wine_runner=()
_wine_env() {
  WINEPREFIX=$PLUVENOR_WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" ${_wine_runner[@]+"${_wine_runner[@]}"} "$@"
}

# Runs a command that may outlive this run without the run's locks, this
# prefix's and a build's (scripts/checkout-lock.sh): a killed run's server
# must not keep them held.
_wine_detached() (
  if [[ -n ${_wine_lock:-} ]]; then exec {_wine_lock}>&-; fi
  if [[ -n ${checkout_lock:-} ]]; then exec {checkout_lock}>&-; fi
  "$@"
)

# The first name below Services of each key section of system.reg.
_wine_service_names() {
  sed -n 's/^\[System\\\\CurrentControlSet\\\\Services\\\\\([^]\\]*\).*/\1/p' "$PLUVENOR_WINEPREFIX/system.reg" | sort -fu
}

# With the wineserver stopped: system.reg without the Services keys that are
# not Wine's own (.pluvenor-own-services, written when the prefix was made).
_wine_remove_fixture_keys() {
  local registry=$PLUVENOR_WINEPREFIX/system.reg own=$PLUVENOR_WINEPREFIX/.pluvenor-own-services
  [[ -f $registry && -f $own ]] || return 0
  awk -v own="$own" '
    BEGIN { while ((getline name < own) > 0) keep[tolower(name)] = 1 }
    /^\[/ {
      drop = 0
      if (index($0, "[System\\\\CurrentControlSet\\\\Services\\\\") == 1) {
        name = substr($0, length("[System\\\\CurrentControlSet\\\\Services\\\\") + 1)
        sub(/(\\\\|\]).*/, "", name)
        if (!(tolower(name) in keep)) {
          drop = 1
          if (!(name in dropped)) { dropped[name] = 1; order[++n] = name }
        }
      }
    }
    !drop { print }
    END {
      if (!n) exit
      names = order[1]
      for (i = 2; i <= n && i <= 5; i++) names = names ", " order[i]
      if (n > 5) names = names " and " n - 5 " more"
      printf "Removed %d Services keys that Wine did not make: %s\n", n, names > removed
    }
  ' removed="$registry.removed" "$registry" >"$registry.clean" && mv "$registry.clean" "$registry"
  if [[ -s $registry.removed ]]; then
    # system.reg writes a character outside ASCII as \x and its code, in hex.
    printf '%b\n' "$(sed -E 's/\\x([0-9a-fA-F]{1,4})/\\u\1/g' "$registry.removed")" >&2
  fi
  rm -f "$registry.removed"
}

wine_session_end() {
  if [[ -n ${_wine_second_session_PID:-} ]]; then
    # Its shell ends its session once its input closes.
    local input=${_wine_second_session[1]:-}
    [[ -n $input ]] && exec {input}>&-
    wait "$_wine_second_session_PID" 2>/dev/null || true
  fi
  _wine_env wineserver -k 2>/dev/null || true
  _wine_env wineserver -w 2>/dev/null || true
  _wine_remove_fixture_keys
}

wine_session_start() {
  local ready="$PLUVENOR_WINEPREFIX/.pluvenor-ready" version
  version="$(_wine_env wine --version 2>/dev/null || echo unknown) services-list"
  mkdir -p "$(dirname "$PLUVENOR_WINEPREFIX")"
  # Held until this script exits.
  exec {_wine_lock}>"$PLUVENOR_WINEPREFIX.lock"
  if ! flock -n "$_wine_lock"; then
    echo "Waiting for another run that uses $PLUVENOR_WINEPREFIX to finish (it holds $PLUVENOR_WINEPREFIX.lock)..."
    flock "$_wine_lock"
  fi
  trap wine_session_end EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  if [[ ! -f $ready || $(cat "$ready") != "$version" || ! -f $PLUVENOR_WINEPREFIX/system.reg ]]; then
    echo "Preparing a Wine prefix in $PLUVENOR_WINEPREFIX (once per checkout)"
    local started=$SECONDS
    _wine_env wineserver -k 2>/dev/null || true
    rm -rf "$PLUVENOR_WINEPREFIX"
    _wine_detached _wine_env wineboot --init >/dev/null 2>&1 </dev/null
    _wine_env wineserver -w
    _wine_service_names >"$PLUVENOR_WINEPREFIX/.pluvenor-own-services"
    echo "$version" >"$ready"
    echo "  prepared in $((SECONDS - started)) s"
  fi
  # A wineserver that a killed run left is ours to stop: we hold the lock.
  _wine_env wineserver -k 2>/dev/null || true
  _wine_env wineserver -w 2>/dev/null || true
  _wine_remove_fixture_keys
  # Neither the server nor Wine's own services may hold the lock on: they
  # would keep it after a killed run.
  _wine_detached _wine_env wineserver -p
  # Start Wine's own services now, detached from any test's output pipes.
  _wine_detached _wine_env wine cmd /c exit >/dev/null 2>&1 </dev/null
  if [[ -n ${_wine_second_session_PID:-} ]] && ! read -r _ <&"${_wine_second_session[0]}"; then
    echo "The second Wine prefix, $PLUVENOR_WINEPREFIX.second, could not be made ready" >&2
    return 1
  fi
}

wine_second_session_start() {
  coproc _wine_second_session {
    # 3 tells the first session it is ready, 4 says when to end; neither may
    # reach Wine's processes.
    exec 3>&1 4<&0 >&2 </dev/null
    PLUVENOR_WINEPREFIX=$PLUVENOR_WINEPREFIX.second
    wine_session_start 3>&- 4<&-
    echo ready >&3
    exec 3>&-
    read -r _ <&4 || true
  }
}

# wine_arm64_session_start gives the run's ARM64 tests their own prefix,
# PLUVENOR_ARM64_WINEPREFIX (build/arm64-wine-prefix by default, which
# cmake/arm64-wine-run.sh uses), under the emulated arm64 Wine: prepared,
# locked, cleaned and ended as the first, by a process of its own
# (scripts/arm64-wine-session.sh) that lasts while the calling script runs.
# Fails, saying why, when that Wine cannot run here.
wine_arm64_session_start() {
  local checkout ready
  checkout=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  mkdir -p "$checkout/build"
  ready=$(mktemp -u "$checkout/build/arm64-wine-ready.XXXXXX")
  mkfifo "$ready"
  # It ends once this script has ended.
  _wine_detached "$checkout/scripts/arm64-wine-session.sh" "$ready" "$$" &
  local answer=""
  read -r answer <"$ready" || true
  rm -f "$ready"
  if [[ $answer != ready ]]; then
    echo "The arm64 Wine prefix could not be made ready: the wine-arm64 tests will fail" >&2
    return 1
  fi
}
