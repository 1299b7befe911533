#!/usr/bin/env bash
# scripts/check-dist.sh on a dist/ laid out as ./build.sh lays it out (both
# Windows trees installed, SHA256SUMS written): it passes; it fails on one
# changed byte, naming the file; once scripts/sign.sh has signed the files
# with a throwaway certificate, it passes again, the signed files checked by
# SHA256SUMS.signed and their signatures; and a changed byte of a signed
# file fails it too.
#
#   check_dist.sh SOURCE_DIR X86_TREE X64_TREE
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for tree in "$2" "$3"; do
  cmake --install "$tree" --prefix "$work/dist" >/dev/null
done
"$source_dir/scripts/write-sums.sh" "$work/dist"
check() { "$source_dir/scripts/check-dist.sh" "$@" "$work/dist" >"$work/check.log" 2>&1; }

check || { cat "$work/check.log"; echo "FAIL: check-dist.sh fails on a dist/ as built"; exit 1; }
# Each changed file fails the check by its own name.
expect_failure_naming() {
  local file=$1
  shift
  cp "$work/dist/$file" "$work/saved"
  printf '\x01' | dd of="$work/dist/$file" bs=1 seek=1100 conv=notrunc 2>/dev/null
  if check "$@"; then
    cat "$work/check.log"
    echo "FAIL: check-dist.sh passes with a byte of $file changed"
    exit 1
  fi
  grep -q "^FAIL .*$file" "$work/check.log" || { cat "$work/check.log"; echo "FAIL: the failure does not name $file"; exit 1; }
  cp "$work/saved" "$work/dist/$file"
}
expect_failure_naming x86/pluvenor.dll
expect_failure_naming x64/pluvenor-inspect.exe.debug

cd "$work"
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 -subj "/CN=pluvenor test signer" \
  -addext "extendedKeyUsage=codeSigning" 2>/dev/null
"$source_dir/scripts/sign.sh" --cert cert.pem --key key.pem --dist "$work/dist" >/dev/null
check --ca-file cert.pem || { cat "$work/check.log"; echo "FAIL: check-dist.sh fails on the signed dist/"; exit 1; }
grep -q "^ok    x64/pluvenor.dll: signature verifies" "$work/check.log" ||
  { cat "$work/check.log"; echo "FAIL: the signatures were not checked"; exit 1; }
expect_failure_naming x64/pluvenor.dll --ca-file cert.pem
cat "$work/check.log"
echo "check-dist.sh passes on dist/ as built and as signed, and fails on a changed byte"
