#!/usr/bin/env bash
# Writes DIR/SHA256SUMS for every other file under DIR, by relative path.
set -euo pipefail
cd "$1"
find . -type f ! -name SHA256SUMS | sed 's|^\./||' | LC_ALL=C sort | xargs -r sha256sum >SHA256SUMS
