#!/usr/bin/env bash
# Runs the documents' commands as a reader would: in a fresh clone of the
# checkout (or of PLUVENOR_CLONE_SOURCE's HEAD, a commit made on purpose),
# with the checkout's README.md and docs/*.md over the clone's,
# runs ./build.sh, then every ```sh block of README.md and then of each
# docs/*.md (by name), in each file's order, with bash from the clone's root,
# and fails with the block's file and line on the first command that fails. A
# block that cannot run here has the line <!-- not run by tests: REASON -->
# just before it; every fence must name its language (sh, text, java, cpp).
#
#   check_readme_commands.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
if [[ -n ${PLUVENOR_README_RUN:-} ]]; then
  # The README's ctest command runs this test too, inside the clone.
  echo "already inside a run of the README's commands ($PLUVENOR_README_RUN)"
  exit 77
fi
if ! git -C "${PLUVENOR_CLONE_SOURCE:-$source_dir}" rev-parse HEAD >/dev/null 2>&1; then
  echo "not a git checkout: nothing to clone"
  exit 77
fi
work=$(mktemp -d)
clone=$work/pluvenor
# Each command's output, kept after the run.
logs=$source_dir/build/logs/readme
rm -rf "$logs"
mkdir -p "$logs"
cleanup() {
  # A run stopped midway may leave the clone's wineserver up.
  if [[ -d $clone/build/wine-prefix ]]; then
    WINEPREFIX=$clone/build/wine-prefix wineserver -k 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The blocks, one file each (blocks/DOCUMENT-LINE.sh, with the document's
# name beside it), and what is not run and why.
blocks=$work/blocks
mkdir -p "$blocks"
documents=(README.md $(cd "$source_dir" && find docs -maxdepth 1 -name '*.md' | LC_ALL=C sort))
order=0
for document in "${documents[@]}"; do
  order=$((order + 1))
  awk -v out="$blocks" -v document="$document" -v order="$order" '
  function fail(message) { print document ":" NR ": " message > "/dev/stderr"; failed = 1; exit 1 }
  !inside && /^ *```/ {
    indent = match($0, /[^ ]/) - 1
    language = substr($0, indent + 4)
    if (language == "") fail("a fenced block without a language (sh, text, java or cpp)")
    if (language !~ /^(sh|text|java|cpp)$/) fail("the language " language " is none of sh, text, java, cpp")
    inside = 1
    start = NR
    run = language == "sh" && !(previous ~ /^ *<!-- not run by tests: .+ -->$/)
    if (language == "sh" && !run) {
      reason = previous
      sub(/^ *<!-- not run by tests: /, "", reason)
      sub(/ -->$/, "", reason)
      print document ":" start "\t" reason >> (out "/not-run.tsv")
    }
    next
  }
  inside && /^ *```$/ { inside = 0; previous = $0; next }
  inside && run { print substr($0, indent + 1) >> (out "/" sprintf("%02d-%06d", order, start) ".sh") }
  { previous = $0 }
  END { if (inside && !failed) { NR = start; fail("a block that is never closed") } }
' "$source_dir/$document"
  for name in $(find "$blocks" -name "$(printf %02d "$order")-*.sh" -printf '%f\n'); do
    printf '%s\n' "$document" >"$blocks/${name%.sh}.document"
  done
done

git clone --quiet --no-hardlinks "${PLUVENOR_CLONE_SOURCE:-$source_dir}" "$clone"
cp "$source_dir/README.md" "$clone/README.md"
rm -rf "$clone/docs"
cp -r "$source_dir/docs" "$clone/docs"
cd "$clone"
# The clone's own Wine prefix, not the one of the run that started this test.
unset PLUVENOR_WINEPREFIX WINEPREFIX
export PLUVENOR_README_RUN=$clone

run_logged() {
  local where=$1 log=$logs/$2.log start=$SECONDS
  shift 2
  if "$@" >"$log" 2>&1; then
    echo "$where: ran in $((SECONDS - start)) s"
  else
    local status=$?
    echo "$where: FAILED with exit code $status after $((SECONDS - start)) s; the end of its output ($log):"
    tail -n 60 "$log"
    exit 1
  fi
}
run_logged "./build.sh (the README's first command)" build ./build.sh
for block in $(find "$blocks" -name '*.sh' -printf '%f\n' | LC_ALL=C sort); do
  block=${block%.sh}
  document=$(cat "$blocks/$block.document")
  line=$((10#${block#*-}))
  run_logged "$document:$line" "block-${document//\//-}-$line" bash -eo pipefail "$blocks/$block.sh"
done
if [[ -f $blocks/not-run.tsv ]]; then
  echo "Not run here:"
  while IFS=$'\t' read -r where reason; do
    echo "  $where: $reason"
  done <"$blocks/not-run.tsv"
fi
