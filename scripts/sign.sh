#!/usr/bin/env bash
# Signs a release in dist/: the DLLs and the inspect tools with Authenticode
# (osslsigncode, SHA-256), the DLLs inside the loader jar as well, and, given
# an OpenPGP key, each Maven file with its detached signature (.asc). Run it
# last, after ./build.sh has stripped the DLLs and written dist/SHA256SUMS,
# which lists the unsigned, reproducible bytes. Every file is signed into a
# copy first; the originals are replaced only once all are signed, and put
# back should one replacement fail, so a failure leaves dist/ as it was.
#
#   scripts/sign.sh --pkcs12 FILE [--password-file FILE] [--timestamp URL] [--gpg-key ID] [--dist DIR] [FILE...]
#   scripts/sign.sh --cert CERT.pem --key KEY.pem [--password-file FILE] [--timestamp URL] [--gpg-key ID] [--dist DIR] [FILE...]
#   scripts/sign.sh --gpg-key ID [--dist DIR]
#
# The password, if the key has one, is read once from a file (or "-" for
# stdin), never taken on the command line. --timestamp names an RFC 3161
# server, for example http://timestamp.digicert.com, so that signatures
# outlive the certificate. --dist DIR signs in DIR instead of dist/. Without
# FILE arguments, every DLL and inspect tool that SHA256SUMS lists
# (ARCH/NAME.dll, ARCH/NAME.exe) is signed; FILE arguments name some of them,
# each as SHA256SUMS names it (x64/pluvenor.dll: a relative path is taken in
# the dist first) or by a path to it. A jar that holds a DLL signed is
# rewritten with the signed DLL in it, as the build wrote it, and so are the
# checksum files beside it. --gpg-key ID signs every Maven file in
# dist/maven with gpg (the caller's keyring, GNUPGHOME), after the jar is
# rewritten. The signed files' checksums, and the .asc files', go into
# SHA256SUMS.signed beside SHA256SUMS, so that scripts/check-dist.sh passes
# the signed dist.

set -euo pipefail

# The comment block above, up to its blank line, is the usage.
usage() { sed -n '2,/^$/p' "$0" | sed '/^$/d; s/^# \{0,1\}//'; }
# A refusal of the arguments: the reason, then the usage lines.
refuse_usage() {
  { echo "sign.sh: $*"; usage | grep '^  scripts/sign.sh'; echo "(scripts/sign.sh --help says more)"; } >&2
  exit 2
}
here=$(dirname "$0")

pkcs12="" cert="" key="" password_file="" timestamp="" dist="" gpg_key=""
files=()
while (($#)); do
  case $1 in
    --pkcs12 | --cert | --key | --password-file | --timestamp | --dist | --gpg-key)
      # A value, not the next option ("-" is stdin).
      (($# >= 2)) && [[ -n $2 && ($2 != -* || $2 == -) ]] || refuse_usage "$1 needs a value"
      case $1 in
        --pkcs12) pkcs12=$2 ;;
        --cert) cert=$2 ;;
        --key) key=$2 ;;
        --password-file) password_file=$2 ;;
        --timestamp) timestamp=$2 ;;
        --dist) dist=$2 ;;
        --gpg-key) gpg_key=$2 ;;
      esac
      shift 2
      ;;
    -h | --help) usage; exit 0 ;;
    -*) refuse_usage "unknown option $1" ;;
    *) files+=("$1"); shift ;;
  esac
done
credentials=()
if [[ -n $pkcs12 ]]; then
  credentials=(-pkcs12 "$pkcs12")
elif [[ -n $cert && -n $key ]]; then
  credentials=(-certs "$cert" -key "$key")
elif [[ -n $cert$key || -z $gpg_key ]]; then
  refuse_usage "give --pkcs12 FILE, or --cert and --key, or --gpg-key ID"
fi
if ((${#credentials[@]} == 0 && ${#files[@]})); then
  refuse_usage "FILE arguments are signed with Authenticode: give --pkcs12 FILE, or --cert and --key"
fi
[[ -z $timestamp ]] || credentials+=(-ts "$timestamp")
if [[ -z $dist ]]; then
  dist=$here/../dist
fi
dist=$(realpath -e "$dist" 2>/dev/null) || { echo "sign.sh: no folder $dist to sign in (--dist DIR)" >&2; exit 2; }
if ((${#credentials[@]})); then
  command -v osslsigncode >/dev/null || { echo "sign.sh: osslsigncode is missing (apt-get install osslsigncode)" >&2; exit 2; }
fi
if [[ -n $gpg_key ]]; then
  command -v gpg >/dev/null || { echo "sign.sh: gpg is missing (apt-get install gnupg)" >&2; exit 2; }
  gpg --batch --list-secret-keys -- "$gpg_key" >/dev/null 2>&1 ||
    { echo "sign.sh: gpg has no secret key $gpg_key (gpg --list-secret-keys)" >&2; exit 2; }
fi
[[ -f $dist/SHA256SUMS ]] || { echo "sign.sh: no $dist/SHA256SUMS: run ./build.sh first" >&2; exit 2; }

# Everything is settled before anything is signed: which files, that
# SHA256SUMS lists each, and what the jars hold.
mapfile -t sums_paths < <(awk 'length($0) > 66 { print substr($0, 67) }' "$dist/SHA256SUMS")
declare -A in_sums=()
for path in "${sums_paths[@]}"; do in_sums[$path]=1; done
is_listed() { [[ -n ${in_sums[$1]:-} ]]; }
signable=()
for path in "${sums_paths[@]}"; do
  [[ ! $path =~ ^[^/]+/[^/]+\.(dll|exe)$ ]] || signable+=("$path")
done
if ((${#credentials[@]} && ${#files[@]} == 0)); then
  files=("${signable[@]/#/$dist/}")
fi
# Each file by its path in dist/, as the checksum lists name it: a file of
# another folder would have no line there, and check-dist would refuse it.
targets=() paths=()
for i in "${!files[@]}"; do
  file=${files[i]}
  if [[ $file != /* && -f $dist/$file ]]; then
    path=$file
  else
    [[ -f $file ]] || { echo "sign.sh: no file $file" >&2; exit 2; }
    path=$(realpath -e "$file")
    [[ $path == "$dist"/* ]] || { echo "sign.sh: $file is not in $dist: only its files are signed (--dist DIR)" >&2; exit 2; }
    path=${path#"$dist"/}
  fi
  [[ -f $dist/$path ]] || { echo "sign.sh: no file $file" >&2; exit 2; }
  is_listed "$path" ||
    { echo "sign.sh: $dist/SHA256SUMS does not list $path: sign what ./build.sh built" >&2; exit 2; }
  [[ " ${signable[*]} " == *" $path "* ]] ||
    { echo "sign.sh: $file is not one of the files it signs: ${signable[*]}" >&2; exit 2; }
  paths[i]=$path
  [[ " ${targets[*]} " == *" $path "* ]] || targets+=("$path")
done
maven_files=()
[[ -z $gpg_key ]] || mapfile -t maven_files < <(python3 "$here/signed_jar.py" maven-files "$dist")
jars=()
for path in "${sums_paths[@]}"; do
  [[ $path == maven/*.jar && -f $dist/$path ]] || continue
  dlls=$(python3 "$here/signed_jar.py" dlls "$dist" "$dist/$path" 2>&1) ||
    { echo "sign.sh: ${dlls#signed_jar.py: }: sign a dist as ./build.sh built it" >&2; exit 2; }
  for dll in $dlls; do
    if [[ " ${targets[*]} " == *" $dll "* ]]; then
      jars+=("$path")
      [[ -n $gpg_key || ! -f $dist/$path.asc ]] ||
        { echo "sign.sh: $path.asc would no longer match the jar: give --gpg-key ID to sign it again" >&2; exit 2; }
      break
    fi
  done
done
((${#targets[@]} + ${#maven_files[@]})) || { echo "sign.sh: nothing to sign in $dist" >&2; exit 2; }

# Signed copies, laid out under $work/tree as in dist/, the originals kept
# in $work/kept while they are replaced, and the password read once, in a
# folder only we can read. Whatever ends this script removes the folder,
# and puts back any original replaced before the end.
work=$(mktemp -d)
state=signing
replaced=()
put_back() {
  local path k
  for ((k = ${#replaced[@]} - 1; k >= 0; k--)); do
    path=${replaced[k]}
    if [[ -e $work/kept/$path ]]; then
      mv -f "$work/kept/$path" "$dist/$path" || { echo "sign.sh: could not put back $dist/$path" >&2; return 1; }
    else
      rm -f "$dist/$path"
    fi
  done
}
clean_up() {
  if [[ $state == replacing ]]; then
    put_back || { rm -f "$work/password"; echo "sign.sh: the originals are in $work/kept" >&2; return; }
  fi
  rm -rf "$work"
}
trap clean_up EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
chmod 700 "$work"
mkdir "$work/tree" "$work/kept"
if [[ -n $password_file ]]; then
  (umask 077 && cat -- "$password_file" >"$work/password") 2>/dev/null ||
    { echo "sign.sh: cannot read the password from $password_file (--password-file FILE, or - for stdin)" >&2; exit 2; }
  credentials+=(-readpass "$work/password")
fi
listed=()
staged() { mkdir -p "$(dirname "$work/tree/$1")"; listed+=("$1"); }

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
  path=${paths[i]} file=$dist/${paths[i]}
  [[ " ${listed[*]} " != *" $path "* ]] || continue
  if ! osslsigncode sign "${credentials[@]}" -h sha256 -n pluvenor -in "$file" -out "$work/$i" \
      >"$work/log" 2>&1; then
    explain_failure "${files[i]}" "$work/log"
    exit 1
  fi
  chmod --reference="$file" "$work/$i"
  staged "$path"
  mv "$work/$i" "$work/tree/$path"
done
# Each jar as the build wrote it, its DLLs the signed ones, and its
# checksum files to match.
for jar in "${jars[@]}"; do
  staged "$jar"
  replacements=()
  for path in "${targets[@]}"; do
    replacements+=("$path=$work/tree/$path")
  done
  written=$(python3 "$here/signed_jar.py" sign "$dist" "$dist/$jar" "$(dirname "$work/tree/$jar")" "${replacements[@]}" 2>&1) ||
    { echo "sign.sh: rewriting $jar failed (${written#signed_jar.py: }); no file was changed" >&2; exit 1; }
  for name in $written; do
    [[ $name == "${jar##*/}" ]] || listed+=("$(dirname "$jar")/$name")
  done
done
# The OpenPGP signatures, of each Maven file as it will be.
for path in "${maven_files[@]}"; do
  file=$dist/$path
  [[ ! -f $work/tree/$path ]] || file=$work/tree/$path
  staged "$path.asc"
  if ! gpg --batch --yes --armor --detach-sign --digest-algo SHA256 --local-user "$gpg_key" \
      --output "$work/tree/$path.asc" -- "$file" >"$work/log" 2>&1; then
    sed 's/^/  /' "$work/log" >&2
    echo "sign.sh: signing $dist/$path with gpg failed; no file was changed" >&2
    exit 1
  fi
  [[ ! -f $dist/$path.asc ]] || chmod --reference="$dist/$path.asc" "$work/tree/$path.asc"
done
# The signed files' checksums beside SHA256SUMS, which keeps the unsigned,
# reproducible ones: the lines of files signed before as they were, and
# these files' anew.
(
  if [[ -f $dist/SHA256SUMS.signed ]]; then
    awk 'NR == FNR { again[$0] = 1; next } !(substr($0, 67) in again)' <(printf '%s\n' "${listed[@]}") "$dist/SHA256SUMS.signed"
  fi
  cd "$work/tree"
  sha256sum -- "${listed[@]}"
) | LC_ALL=C sort -k 2 -u >"$work/tree/SHA256SUMS.signed"
[[ ! -f $dist/SHA256SUMS.signed ]] || chmod --reference="$dist/SHA256SUMS.signed" "$work/tree/SHA256SUMS.signed"
listed+=(SHA256SUMS.signed)

# The replacements, each original kept until all are done.
state=replacing
for path in "${listed[@]}"; do
  replaced+=("$path")
  if [[ -e $dist/$path ]]; then
    mkdir -p "$(dirname "$work/kept/$path")"
    cp -p "$dist/$path" "$work/kept/$path"
  fi
  if ! mv -f "$work/tree/$path" "$dist/$path" 2>"$work/log"; then
    sed 's/^/  /' "$work/log" >&2
    if put_back; then
      state=signed
      echo "sign.sh: replacing $dist/$path failed; no file was changed" >&2
    else
      echo "sign.sh: replacing $dist/$path failed, and so did putting back the files before it" >&2
    fi
    exit 1
  fi
done
state=signed
for path in "${listed[@]}"; do
  [[ $path == SHA256SUMS.signed ]] || echo "signed $dist/$path"
done
echo "checksums of the signed files in $dist/SHA256SUMS.signed"
"$here/print-elapsed.sh" scripts/sign.sh "$SECONDS"
