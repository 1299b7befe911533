#!/usr/bin/env bash
# Signs a copy of the built DLL through scripts/sign.sh with a throwaway
# self-signed certificate, once from a PKCS#12 file with a password and once
# from a certificate and key. osslsigncode must verify both, and must reject
# the file once one byte of it is changed.
set -euo pipefail
source_dir=$1
dll=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 -subj "/CN=pluvenor test signer" \
  -addext "extendedKeyUsage=codeSigning" 2>/dev/null
printf 'throwaway-secret\n' >password
openssl pkcs12 -export -inkey key.pem -in cert.pem -out signer.p12 -passout file:password

verify() { osslsigncode verify -CAfile cert.pem -in "$1" >"$1.verify" 2>&1; }

cp "$dll" from-pkcs12.dll
cp "$dll" from-pem.dll
"$source_dir/scripts/sign.sh" --pkcs12 signer.p12 --password-file password from-pkcs12.dll
"$source_dir/scripts/sign.sh" --cert cert.pem --key key.pem from-pem.dll
for signed in from-pkcs12.dll from-pem.dll; do
  verify "$signed" || { cat "$signed.verify"; echo "FAIL: $signed does not verify"; exit 1; }
  grep -q "Signature verification: ok" "$signed.verify" || { cat "$signed.verify"; exit 1; }
done
cmp -s "$dll" from-pem.dll && { echo "FAIL: signing left the file as it was"; exit 1; }

# One byte of the code changed, past the headers: the signature no longer holds.
cp from-pem.dll tampered.dll
printf '\x90' | dd of=tampered.dll bs=1 seek=1100 conv=notrunc 2>/dev/null
if verify tampered.dll; then
  cat tampered.dll.verify
  echo "FAIL: a changed file still verifies"
  exit 1
fi
echo "signed copies verify; a copy changed by one byte does not"
