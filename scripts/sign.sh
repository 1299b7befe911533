#!/usr/bin/env bash
# Signs the DLLs and the inspect tools in dist/ with Authenticode
# (osslsigncode, SHA-256). Run it last, after ./build.sh has stripped the DLLs
# and written dist/SHA256SUMS, which lists the unsigned, reproducible bytes.
# Every file is signed into a copy first; the originals are replaced only
# once all are signed, so a failure leaves every file as it was.
#
#   scripts/sign.sh --pkcs12 FILE [--password-file FILE] [--timestamp URL] [--dist DIR] [FILE...]
#   scripts/sign.sh --cert CERT.pem --key KEY.pem [--password-file FILE] [--timestamp URL] [--dist DIR] [FILE...]
#
# The password, if the key has one, is read once from a file (or "-" for
# stdin), never taken on the command line. --timestamp names an RFC 3161 server, for
# example http://timestamp.digicert.com, so that signatures outlive the
# certificate. --dist DIR signs in DIR instead of dist/. Without FILE
# arguments, x86/pluvenor.dll, x64/pluvenor.dll, arm64/pluvenor.dll and the
# pluvenor-inspect.exe beside the first two are signed (the tool runs on customers' machines too); FILE
# arguments name some of them, each a file of that dist that SHA256SUMS
# lists. Either way the signed files' checksums go into SHA256SUMS.signed
# beside it, so that scripts/check-dist.sh passes the signed dist.

set -euo pipefail

# The comment block above, up to its blank line, is the usage.
usage() { sed -n '2,/^$/p' "$0" | sed '/^$/d; s/^# \{0,1\}//'; }

pkcs12="" cert="" key="" password_file="" timestamp="" dist=""
files=()
while (($#)); do
  case $1 in
    --pkcs12) pkcs12=$2; shift 2 ;;
    --cert) cert=$2; shift 2 ;;
    --key) key=$2; shift 2 ;;
    --password-file) password_file=$2; shift 2 ;;
    --timestamp) timestamp=$2; shift 2 ;;
    --dist) dist=$2; shift 2 ;;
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
if [[ -z $dist ]]; then
  dist=$(dirname "$0")/../dist
fi
dist=$(realpath -e "$dist" 2>/dev/null) || { echo "sign.sh: no folder $dist to sign in (--dist DIR)" >&2; exit 2; }
signable=(x86/pluvenor.dll x64/pluvenor.dll arm64/pluvenor.dll x86/pluvenor-inspect.exe x64/pluvenor-inspect.exe)
if ((${#files[@]} == 0)); then
  files=("${signable[@]/#/$dist/}")
fi
command -v osslsigncode >/dev/null || { echo "sign.sh: osslsigncode is missing (apt-get install osslsigncode)" >&2; exit 2; }
[[ -f $dist/SHA256SUMS ]] || { echo "sign.sh: no $dist/SHA256SUMS: run ./build.sh first" >&2; exit 2; }
# Each file by its path in dist/, as the checksum lists name it: a file of
# another folder would have no line there, and check-dist would refuse it.
listed=()
for file in "${files[@]}"; do
  [[ -f $file ]] || { echo "sign.sh: no file $file" >&2; exit 2; }
  path=$(realpath -e "$file")
  [[ $path == "$dist"/* ]] || { echo "sign.sh: $file is not in $dist: only its files are signed (--dist DIR)" >&2; exit 2; }
  path=${path#"$dist"/}
  [[ " ${signable[*]} " == *" $path "* ]] ||
    { echo "sign.sh: $file is not one of the files it signs: ${signable[*]}" >&2; exit 2; }
  awk -v path="$path" 'substr($0, 67) == path { found = 1 } END { exit !found }' "$dist/SHA256SUMS" ||
    { echo "sign.sh: $dist/SHA256SUMS does not list $path: sign what ./build.sh built" >&2; exit 2; }
  listed+=("$path")
done

# Signed copies, and the password read once, in a folder only we can read.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 700 "$work"
if [[ -n $password_file ]]; then
  (umask 077 && cat -- "$password_file" >"$work/password") 2>/dev/null ||
    { echo "sign.sh: cannot read the password from $password_file (--password-file FILE, or - for stdin)" >&2; exit 2; }
  credentials+=(-readpass "$work/password")
fi

# What went wrong, in this script's terms; then osslsigncode's own lines,
# without OpenSSL's error stack and without its advice, which names options
# of its own.
explain_failure() {
  local file=$1 log=$2
  if grep -q "timestamping failed\|Failed to get data from" "$log"; then
    echo "sign.sh: the timestamp server $timestamp did not answer; try again, or give another with --timestamp URL" >&2
  elif grep -q "Wrong password\|bad decrypt\|Failed to read private key\|Failed to read key" "$log"; then
    echo "sign.sh: the key could not be read: a wrong password (--password-file), or not a key or PKCS#12 file" >&2
  fi
  grep -v '^[0-9A-F]\{8,\}:error:\|^Use the "\|^Failed$\|^$' "$log" | sed 's/^/  osslsigncode: /' >&2
  echo "sign.sh: signing $file failed; no file was changed" >&2
}

for i in "${!files[@]}"; do
  file=${files[i]}
  if ! osslsigncode sign "${credentials[@]}" -h sha256 -n pluvenor -in "$file" -out "$work/$i" \
      >"$work/log" 2>&1; then
    explain_failure "$file" "$work/log"
    exit 1
  fi
  chmod --reference="$file" "$work/$i"
done
for i in "${!files[@]}"; do
  mv "$work/$i" "${files[i]}"
  echo "signed ${files[i]}"
done
# The signed files' checksums beside SHA256SUMS, which keeps the unsigned,
# reproducible ones: the lines of files signed before as they were, and
# these files' anew.
(
  cd "$dist"
  if [[ -f SHA256SUMS.signed ]]; then
    awk 'NR == FNR { again[$0] = 1; next } !(substr($0, 67) in again)' <(printf '%s\n' "${listed[@]}") SHA256SUMS.signed
  fi
  sha256sum -- "${listed[@]}"
) | LC_ALL=C sort -k 2 -u >"$work/signed-sums"
mv "$work/signed-sums" "$dist/SHA256SUMS.signed"
echo "checksums of the signed files in $dist/SHA256SUMS.signed"
"$(dirname "$0")/print-elapsed.sh" scripts/sign.sh "$SECONDS"
