#!/usr/bin/env bash
# Signs the DLLs and the inspect tools in dist/ with Authenticode
# (osslsigncode). Run it last, after ./build.sh has stripped the DLLs and
# written dist/SHA256SUMS, which lists the unsigned, reproducible bytes.
# Every file is signed into a copy first; the originals are replaced only
# once all are signed, so a failure leaves every file as it was.
#
#   scripts/sign.sh --pkcs12 FILE [--password-file FILE] [--timestamp URL] [FILE...]
#   scripts/sign.sh --cert CERT.pem --key KEY.pem [--password-file FILE] [--timestamp URL] [FILE...]
#
# The password, if the key has one, is read once from a file (or "-" for
# stdin), never taken on the command line. --timestamp names an RFC 3161 server, for
# example http://timestamp.digicert.com, so that signatures outlive the
# certificate. Without FILE arguments, dist/x86/pluvenor.dll,
# dist/x64/pluvenor.dll and the pluvenor-inspect.exe beside each are signed:
# the tool runs on customers' machines too.

set -euo pipefail

# The comment block above, up to its blank line, is the usage.
usage() { sed -n '2,/^$/p' "$0" | sed '/^$/d; s/^# \{0,1\}//'; }

pkcs12="" cert="" key="" password_file="" timestamp=""
files=()
while (($#)); do
  case $1 in
    --pkcs12) pkcs12=$2; shift 2 ;;
    --cert) cert=$2; shift 2 ;;
    --key) key=$2; shift 2 ;;
    --password-file) password_file=$2; shift 2 ;;
    --timestamp) timestamp=$2; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    -*) echo "sign.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    *) files+=("$1"); shift ;;
  esac
done
if [[ -n $pkcs12 ]]; then
  credentials=(-pkcs12 "$pkcs12")
elif [[ -n $cert && -n $key ]]; then
  credentials=(-certs "$cert" -key "$key")
else
  echo "sign.sh: give --pkcs12 FILE, or --cert and --key" >&2; usage >&2; exit 2
fi
[[ -z $timestamp ]] || credentials+=(-ts "$timestamp")
if ((${#files[@]} == 0)); then
  cd "$(dirname "$0")/.."
  files=(dist/x86/pluvenor.dll dist/x64/pluvenor.dll dist/x86/pluvenor-inspect.exe dist/x64/pluvenor-inspect.exe)
fi
command -v osslsigncode >/dev/null || { echo "sign.sh: osslsigncode is missing (apt-get install osslsigncode)" >&2; exit 2; }
for file in "${files[@]}"; do
  [[ -f $file ]] || { echo "sign.sh: no file $file" >&2; exit 2; }
done

# Signed copies, and the password read once, in a folder only we can read.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 700 "$work"
if [[ -n $password_file ]]; then
  (umask 077 && cat -- "$password_file" >"$work/password") ||
    { echo "sign.sh: cannot read the password from $password_file" >&2; exit 2; }
  credentials+=(-readpass "$work/password")
fi

for i in "${!files[@]}"; do
  file=${files[i]}
  if ! osslsigncode sign "${credentials[@]}" -h sha256 -n pluvenor -in "$file" -out "$work/$i" \
      >"$work/log" 2>&1; then
    sed 's/^/  /' "$work/log" >&2
    echo "sign.sh: signing $file failed; no file was changed" >&2
    exit 1
  fi
  chmod --reference="$file" "$work/$i"
done
for i in "${!files[@]}"; do
  mv "$work/$i" "${files[i]}"
  echo "signed ${files[i]}"
done
