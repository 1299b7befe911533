#!/usr/bin/env bash
# pluvenor-inspect in a real console (tmux running it under Wine), on a
# Western (1252) and a Japanese (932) machine: names outside ASCII show as
# themselves whatever the console's code page, and a character that draws
# nothing by its number. (Wine's console draws each half of a surrogate pair
# as U+FFFD, so characters outside the BMP are checked in a pipe, by
# inspect_test.cpp.)
#
#   check_inspect_console.sh INSPECT_EXE
set -euo pipefail
inspect=$1
run=$(dirname "$0")/../../cmake/wine-run.sh
services='HKLM\SYSTEM\CurrentControlSet\Services'
names=("VelmorServiceCafé" "VelmorServiceテスト" $'VelmorService\u200bPROD1')
shown=("VelmorServiceCafé" "VelmorServiceテスト" "VelmorService⟨U+200B⟩PROD1")
session=pluvenor-console-$$
failed=0

cleanup() {
  tmux -u kill-session -t "$session" 2>/dev/null || true
  for name in "${names[@]}"; do
    "$run" reg delete "$services\\$name" /f >/dev/null 2>&1 || true
  done
}
trap cleanup EXIT

for lang in en_US.UTF-8 ja_JP.UTF-8; do
  export PLUVENOR_WINE_LANG=$lang
  for name in "${names[@]}"; do
    "$run" reg add "$services\\$name" /v ImagePath /d 'c:\x\bin\x.exe' /f >/dev/null 2>&1
  done
  tmux -u new-session -d -s "$session" -x 200 -y 50 \
    "PLUVENOR_WINE_LANG=$lang PLUVENOR_WINEPREFIX=${PLUVENOR_WINEPREFIX:-} $run '$inspect'; sleep 60"
  screen=""
  for _ in $(seq 1 100); do
    screen=$(tmux -u capture-pane -p -t "$session")
    [[ $screen == *"Why ("* ]] && break
    sleep 0.2
  done
  tmux -u kill-session -t "$session"
  for name in "${shown[@]}"; do
    if grep -qF "$name" <<<"$screen"; then
      echo "$lang: $name shows as such"
    else
      echo "$lang: $name does not show as such; the screen was:"
      echo "$screen"
      failed=1
    fi
  done
done
exit $failed
