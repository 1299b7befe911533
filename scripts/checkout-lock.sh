# Sourced by the scripts that build this checkout's trees and dist/:
# checkout_lock_take holds build/checkout.lock until the calling script
# exits, so that a second build waits, saying so, instead of building the
# same trees at the same time. Programs that outlive the script must not
# inherit the lock (scripts/wine-session.sh starts the wineserver without it).

checkout_lock_take() {
  local root lock
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  lock=$root/build/checkout.lock
  mkdir -p "$root/build"
  exec {checkout_lock}>"$lock"
  if ! flock -n "$checkout_lock"; then
    echo "Waiting for another build in this checkout to finish (it holds build/checkout.lock)..."
    flock "$checkout_lock"
  fi
}
