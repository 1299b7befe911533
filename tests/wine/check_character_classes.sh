#!/usr/bin/env bash
# The committed character table is what its generator makes of the Unicode
# data: neither edited by hand nor left behind by a change of the generator.
# And the generator's own check of that data fails on a copy of it with one
# normalization line changed, naming the code point.
#
#   check_character_classes.sh SOURCE_DIR UCD_DIRECTORY
set -euo pipefail
source_dir=$1
ucd=$2
committed=$source_dir/tools/inspect/character_classes.cpp
generator=$source_dir/tools/inspect/generate_character_classes.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
generated=$work/generated.cpp
python3 "$generator" "$ucd" >"$generated"
if ! diff -u "$committed" "$generated" >"$work/diff"; then
  echo "tools/inspect/character_classes.cpp is not what generate_character_classes.py makes of $ucd;"
  echo "regenerate it (python3 tools/inspect/generate_character_classes.py > tools/inspect/character_classes.cpp):"
  head -n 20 "$work/diff"
  exit 1
fi
echo "character_classes.cpp is the generator's output for Unicode $(grep -o '"[0-9.]*"' "$committed" | head -1)"

# Each row: the code point the changed line is about, the line's start and
# what takes its place in DerivedNormalizationProps.txt.
status=0
while IFS='|' read -r point line changed; do
  copy=$work/ucd
  rm -rf "$copy"
  mkdir -p "$copy/auxiliary"
  for file in "$ucd"/*.txt "$ucd"/auxiliary/*.txt; do
    ln -s "$file" "$copy/${file#"$ucd"/}"
  done
  rm "$copy/DerivedNormalizationProps.txt"
  awk -v line="$line" -v changed="$changed" 'index($0, line) == 1 && !done { $0 = changed; done = 1 } { print }' \
    "$ucd/DerivedNormalizationProps.txt" >"$copy/DerivedNormalizationProps.txt"
  if cmp -s "$ucd/DerivedNormalizationProps.txt" "$copy/DerivedNormalizationProps.txt"; then
    echo "FAIL: no line of DerivedNormalizationProps.txt starts with \"$line\""
    status=1
    continue
  fi
  code=0
  python3 "$generator" "$copy" >"$work/out" 2>"$work/err" || code=$?
  if ((code == 0)); then
    echo "FAIL: the generator accepts $line changed to \"$changed\""
    status=1
  elif ! grep -q "$point" "$work/err"; then
    echo "FAIL: with $line changed the generator exits $code without naming $point: $(head -c 300 "$work/err")"
    status=1
  else
    echo "with \"$changed\" the generator exits $code: $(head -c 200 "$work/err")"
  fi
done <<'ROWS'
U+0374|0374          ; NFC_QC; N|0374          ; NFC_QC; M # Lm       GREEK NUMERAL SIGN
U+0958|0958..095F    ; Full_Composition_Exclusion|0959..095F    ; Full_Composition_Exclusion # Lo   [7]
U+0301|0300..0304    ; NFC_QC; M|0300..0300    ; NFC_QC; M # Mn
ROWS
exit $status
