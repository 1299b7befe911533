#!/usr/bin/env bash
# Signs copies of the built DLL, laid out as a dist/ with its SHA256SUMS,
# through scripts/sign.sh with a throwaway self-signed certificate: from a
# PKCS#12 file with a password from a file, two at once with the password
# from stdin, and from a certificate and key.
# osslsigncode must verify each, and must reject a file once one byte of it
# is changed. A wrong password and an unreachable timestamp server must leave
# every file as it was and name the file that failed, in sign.sh's own words.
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
# A dist/ named $1 holding the DLL as both x86/ and x64/pluvenor.dll.
new_dist() {
  rm -rf "$1"
  mkdir -p "$1/x86" "$1/x64"
  cp "$dll" "$1/x86/pluvenor.dll"
  cp "$dll" "$1/x64/pluvenor.dll"
  "$source_dir/scripts/write-sums.sh" "$1"
}

new_dist from-pkcs12
new_dist from-pem
new_dist stdin
"$source_dir/scripts/sign.sh" --pkcs12 signer.p12 --password-file password --dist from-pkcs12 from-pkcs12/x86/pluvenor.dll
"$source_dir/scripts/sign.sh" --cert cert.pem --key key.pem --dist from-pem from-pem/x86/pluvenor.dll
"$source_dir/scripts/sign.sh" --pkcs12 signer.p12 --password-file - --dist stdin stdin/x86/pluvenor.dll stdin/x64/pluvenor.dll <password
for signed in from-pkcs12/x86/pluvenor.dll from-pem/x86/pluvenor.dll stdin/x86/pluvenor.dll stdin/x64/pluvenor.dll; do
  verify "$signed" || { cat "$signed.verify"; echo "FAIL: $signed does not verify"; exit 1; }
  grep -q "Signature verification: ok" "$signed.verify" || { cat "$signed.verify"; exit 1; }
done
cmp -s "$dll" from-pem/x86/pluvenor.dll && { echo "FAIL: signing left the file as it was"; exit 1; }

# One byte of the code changed, past the headers: the signature no longer holds.
cp from-pem/x86/pluvenor.dll tampered.dll
printf '\x90' | dd of=tampered.dll bs=1 seek=1100 conv=notrunc 2>/dev/null
if verify tampered.dll; then
  cat tampered.dll.verify
  echo "FAIL: a changed file still verifies"
  exit 1
fi
# Nothing is half-signed: each failure leaves both files byte for byte as
# they were, and says which file failed.
expect_untouched() {
  local why=$1 explained=$2
  shift 2
  new_dist two
  if "$@" --dist two two/x86/pluvenor.dll two/x64/pluvenor.dll 2>failure.log; then
    echo "FAIL: signing succeeded with $why"
    exit 1
  fi
  for file in two/x86/pluvenor.dll two/x64/pluvenor.dll; do
    cmp -s "$dll" "$file" || { echo "FAIL: $why changed $file"; exit 1; }
  done
  [[ ! -e two/SHA256SUMS.signed ]] || { echo "FAIL: $why wrote SHA256SUMS.signed"; exit 1; }
  grep -q "signing two/x86/pluvenor.dll failed; no file was changed" failure.log ||
    { cat failure.log; echo "FAIL: $why does not name the file"; exit 1; }
  grep -q "$explained" failure.log || { cat failure.log; echo "FAIL: $why is not explained as '$explained'"; exit 1; }
  # Every line is sign.sh's: no other program's message, no advice of an
  # option sign.sh lacks.
  if grep -v '^sign.sh: \|^  osslsigncode: ' failure.log || grep 'Use the "-' failure.log; then
    echo "FAIL: $why prints lines that are not sign.sh's own"
    exit 1
  fi
  [[ -z $(ls ./*.signed.* 2>/dev/null) ]] || { echo "FAIL: $why left copies behind"; exit 1; }
}
printf 'not-the-password\n' >wrong-password
expect_untouched "a wrong password" "a wrong password (--password-file)" \
  "$source_dir/scripts/sign.sh" --pkcs12 signer.p12 --password-file wrong-password
# Port 9 (discard) on this machine: nothing listens there.
expect_untouched "an unreachable timestamp server" "give another with --timestamp URL" \
  "$source_dir/scripts/sign.sh" --cert cert.pem --key key.pem --timestamp http://127.0.0.1:9/
new_dist one
if "$source_dir/scripts/sign.sh" --pkcs12 signer.p12 --password-file no-such-file --dist one one/x86/pluvenor.dll 2>failure.log ||
  [[ $(cat failure.log) != "sign.sh: cannot read the password from no-such-file (--password-file FILE, or - for stdin)" ]]; then
  cat failure.log
  echo "FAIL: a missing password file is not named by sign.sh alone"
  exit 1
fi
echo "signed copies verify; a copy changed by one byte does not; failures change nothing"
