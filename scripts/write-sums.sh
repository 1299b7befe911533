#!/usr/bin/env bash
# Writes DIR/SHA256SUMS for every other file under DIR, by relative path;
# SHA256SUMS.signed, which scripts/sign.sh writes beside it, is no file of
# the build's.
set -euo pipefail
cd "$1"
find . -type f ! -path ./SHA256SUMS ! -path ./SHA256SUMS.signed | sed 's|^\./||' | LC_ALL=C sort |
  xargs -r -d '\n' sha256sum >SHA256SUMS
