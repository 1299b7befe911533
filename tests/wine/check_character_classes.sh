#!/usr/bin/env bash
# The committed character table is what its generator makes of the Unicode
# data: neither edited by hand nor left behind by a change of the generator.
#
#   check_character_classes.sh SOURCE_DIR UCD_DIRECTORY
set -euo pipefail
source_dir=$1
ucd=$2
committed=$source_dir/tools/inspect/character_classes.cpp
generated=$(mktemp)
trap 'rm -f "$generated"' EXIT
python3 "$source_dir/tools/inspect/generate_character_classes.py" "$ucd" >"$generated"
if ! diff -u "$committed" "$generated" >"$generated.diff"; then
  echo "tools/inspect/character_classes.cpp is not what generate_character_classes.py makes of $ucd;"
  echo "regenerate it (python3 tools/inspect/generate_character_classes.py > tools/inspect/character_classes.cpp):"
  head -n 20 "$generated.diff"
  rm -f "$generated.diff"
  exit 1
fi
rm -f "$generated.diff"
echo "character_classes.cpp is the generator's output for Unicode $(grep -o '"[0-9.]*"' "$committed" | head -1)"
