#!/usr/bin/env bash
# scripts/sign.sh over a dist/ as ./build.sh lays it out (the Windows trees
# installed, SHA256SUMS written), with a throw-away certificate and a
# throw-away OpenPGP key, every run with TMPDIR an empty folder that must be
# empty again after it:
# - signed whole: the loader jar's DLLs verify and are dist's signed DLLs,
#   the jar differs from the built one only in them and their checksum
#   entries, its checksum files and SHA256SUMS.signed hold it, every Maven
#   file's .asc verifies, and scripts/check-dist.sh passes it;
# - check-dist refuses, naming it, each way a signed release can be wrong;
# - a replacement that fails, at each position, leaves dist/ as it was;
# - each argument sign.sh must refuse is refused before anything is signed,
#   and a path as SHA256SUMS names it is the dist's file.
#
#   check_signed_release.sh SOURCE_DIR X86_TREE X64_TREE ARM64_TREE
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
export GNUPGHOME=$work/gnupg
trap 'gpgconf --kill gpg-agent 2>/dev/null || true; rm -rf "$work"' EXIT
export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1
for tree in "$2" "$3" "$4"; do
  cmake --install "$tree" --prefix "$work/pristine" >/dev/null
done
"$source_dir/scripts/write-sums.sh" "$work/pristine"
cd "$work"
local_build=()
[[ -z $(git -C "$source_dir" status --porcelain --untracked-files=no 2>/dev/null) ]] || local_build=(--local-build)

openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 -subj "/CN=pluvenor test signer" \
  -addext "extendedKeyUsage=codeSigning" 2>/dev/null
mkdir -m 700 "$GNUPGHOME"
gpg --batch --passphrase '' --pinentry-mode loopback --quick-gen-key "pluvenor test signer <signer@pluvenor.invalid>" \
  ed25519 sign 2d 2>/dev/null
gpg_key=$(gpg --batch --with-colons --list-secret-keys 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }')
maven=maven/pluvenor/pluvenor-loader/1.0.0
jar=$maven/pluvenor-loader-1.0.0.jar

die() { echo "FAIL: $*"; exit 1; }
mkdir tmp
# sign.sh with TMPDIR an empty folder, its output in sign.log.
run_sign() {
  local status=0
  TMPDIR=$work/tmp "$source_dir/scripts/sign.sh" "$@" >"$work/sign.log" 2>&1 || status=$?
  [[ -z $(ls -A "$work/tmp") ]] || { cat "$work/sign.log"; die "sign.sh $* left $(ls -A "$work/tmp") in TMPDIR"; }
  return $status
}
sign_all() { run_sign --cert cert.pem --key key.pem --gpg-key "$gpg_key" --dist "$work/dist" "$@"; }
fresh() { rm -rf "$work/dist" && cp -a "$work/${1:-pristine}" "$work/dist"; }
# Every file with its mode, size, time and SHA-256, and every folder.
listing() {
  (cd "$1" && find . -type f -printf '%P %m %s %T@\n' && find . ! -type f -printf '%P %y %m\n' &&
    find . -type f -exec sha256sum {} +) | LC_ALL=C sort
}
check() {
  local status=0
  "$source_dir/scripts/check-dist.sh" --ca-file cert.pem "${local_build[@]}" "$@" "$work/dist" >check.log 2>&1 || status=$?
  return $status
}
# The Maven files an OpenPGP signature is for, found by their names.
maven_files() { (cd dist && find maven -type f ! -name '*.asc' ! -name '*.md5' ! -name '*.sha1' ! -name '*.sha256' ! -name '*.sha512' | LC_ALL=C sort); }

# Signed whole.
fresh
sign_all || { cat sign.log; die "sign.sh fails on dist/ as built"; }
cp -a dist signed
check || { cat check.log; die "check-dist.sh fails on the dist sign.sh signed"; }
mapfile -t dll_entries < <(unzip -Z1 "dist/$jar" | grep '\.dll$')
((${#dll_entries[@]} >= 2)) || die "the loader jar holds ${#dll_entries[@]} DLLs"
for entry in "${dll_entries[@]}"; do
  arch=$(basename "$(dirname "$entry")")
  unzip -p "dist/$jar" "$entry" >entry.dll
  osslsigncode verify -CAfile cert.pem -in entry.dll 2>&1 | grep -q "Signature verification: ok" ||
    die "the jar's $entry does not verify"
  cmp -s entry.dll "dist/$arch/pluvenor.dll" || die "the jar's $entry is not dist/$arch/pluvenor.dll as signed"
done
# Entry by entry, in order: the same names, dates, attributes, compression;
# the same bytes but for the DLLs and the digests that record them.
python3 - "pristine/$jar" "dist/$jar" <<'PYTHON' || die "the signed jar differs from the built one in more than its DLLs"
import hashlib, sys, zipfile
built, signed = (zipfile.ZipFile(path) for path in sys.argv[1:3])
kept = ("filename", "date_time", "compress_type", "comment", "extra", "create_system", "create_version",
        "extract_version", "flag_bits", "volume", "internal_attr", "external_attr")
pairs = list(zip(built.infolist(), signed.infolist()))
assert len(built.infolist()) == len(signed.infolist()) == len(pairs), "another number of entries"
for old, new in pairs:
    for field in kept:
        assert getattr(old, field) == getattr(new, field), "%s: %s differs" % (old.filename, field)
    before, after = built.read(old), signed.read(new)
    if old.filename.endswith(".dll"):
        assert before != after, "%s: not signed" % old.filename
    elif old.filename.endswith(".dll.sha256"):
        dll = old.filename[:-len(".sha256")]
        expected = before.replace(hashlib.sha256(built.read(dll)).hexdigest().encode(),
                                  hashlib.sha256(signed.read(dll)).hexdigest().encode())
        assert after == expected and after != before, "%s: not the signed DLL's digest" % old.filename
    else:
        assert before == after, "%s: changed" % old.filename
assert signed.testzip() is None
PYTHON
for algorithm in md5 sha1 sha256 sha512; do
  [[ ! -f dist/$jar.$algorithm ]] || grep -q "$(${algorithm}sum <"dist/$jar" | cut -d' ' -f1)" "dist/$jar.$algorithm" ||
    die "$jar.$algorithm does not hold the signed jar's digest"
done
[[ -f dist/$jar.sha1 ]] || die "the jar has no .sha1"
grep -qx "$(cd dist && sha256sum "$jar")" dist/SHA256SUMS.signed || die "SHA256SUMS.signed does not list the signed jar"
mapfile -t maven_list < <(maven_files)
((${#maven_list[@]} >= 3)) || die "only ${maven_list[*]} in dist/maven"
for file in "${maven_list[@]}"; do
  gpg --batch --verify "dist/$file.asc" "dist/$file" 2>/dev/null || die "gpg --verify fails on $file.asc"
  grep -qx "$(cd dist && sha256sum "$file.asc")" dist/SHA256SUMS.signed || die "SHA256SUMS.signed does not list $file.asc"
done
[[ $(cd dist && find maven -name '*.asc' | wc -l) == "${#maven_list[@]}" ]] || die "an .asc for a file that is no Maven file"

# check-dist refuses each way a signed release can be wrong, naming it:
# each row breaks a copy of the signed dist (with the commands below) and
# gives the FAIL line it must print (an extended regex).
unlist() { local path; for path; do sed -i "\\|  $path\$|d" dist/SHA256SUMS.signed; done; }
relist() { local path; for path; do unlist "$path"; (cd dist && sha256sum -- "$path") >>dist/SHA256SUMS.signed; done; }
resign() { gpg --batch --yes --armor --detach-sign -u "$gpg_key" -o "dist/$1.asc" "dist/$1" && relist "$1.asc"; }
# The jar's entry NAME (or its central record's date, given "date") changed
# in place, the rest as it was, listed and OpenPGP-signed again.
jar_edit() {
  python3 - "$source_dir/scripts" "dist/$jar" "$@" <<'PYTHON'
import struct, sys
sys.path.insert(0, sys.argv[1])
import signed_jar
path, name, change = sys.argv[2:5]
entries, end = signed_jar.read_jar(open(path, "rb").read())
for k, entry in enumerate(entries):
    if entry.name == name and change == "date":
        central = bytearray(entry.central)
        struct.pack_into("<H", central, 14, struct.unpack_from("<H", central, 14)[0] ^ 1)
        entry.central = bytes(central)
    elif entry.name == name:
        entries[k] = signed_jar._with_content(entry, entry.content() + change.encode())
open(path, "wb").write(signed_jar.write_jar(entries, end))
PYTHON
  relist "$jar"
  resign "$jar"
}
# The jar as the old sign.sh left it: the built one, beside signed DLLs.
unsigned_jar() {
  cp pristine/$jar* "dist/$maven/"
  unlist $(cd dist && ls $jar* $maven/*.asc)
  rm dist/$maven/*.asc
}
old_record() {
  python3 - "$source_dir/scripts" "dist/$jar" "pristine/$jar" <<'PYTHON'
import sys
sys.path.insert(0, sys.argv[1])
import signed_jar
entries, end = signed_jar.read_jar(open(sys.argv[2], "rb").read())
built = {entry.name: entry for entry in signed_jar.read_jar(open(sys.argv[3], "rb").read())[0]}
entries = [built[e.name] if e.name.endswith(".dll.sha256") else e for e in entries]
open(sys.argv[2], "wb").write(signed_jar.write_jar(entries, end))
PYTHON
  for checksum in dist/$jar.*; do
    [[ $checksum == *.asc ]] || python3 -c 'import hashlib, sys; open(sys.argv[1], "w").write(hashlib.new(sys.argv[2], open(sys.argv[3], "rb").read()).hexdigest())' \
      "$checksum" "${checksum##*.}" "dist/$jar"
    relist "${checksum#dist/}"
  done
  relist "$jar"
  resign "$jar"
}
flip_last() { python3 -c 'import sys; f = open(sys.argv[1], "r+b"); f.seek(-1, 2); b = f.read(1)[0]; f.seek(-1, 2); f.write(bytes([b ^ 1]))' "dist/$1"; }
refusals=$(
  cat <<ROWS
the jar holding the unsigned DLLs|unsigned_jar|$jar: pluvenor/loader/x(86|64)/pluvenor.dll is not x(86|64)/pluvenor.dll
the jar's checksum entries holding the unsigned digests|old_record|$jar: not the bytes SHA256SUMS lists with a signature added
the jar's manifest changed|jar_edit META-INF/MANIFEST.MF X-Changed:1|$jar: not the bytes SHA256SUMS lists with a signature added
the date of the jar's first class changed|jar_edit pluvenor/loader/BundledDll.class date|$jar: not the bytes SHA256SUMS lists with a signature added
the jar's .sha1 left as built|cp pristine/$jar.sha1 dist/$jar.sha1; unlist $jar.sha1|$jar.sha1: does not hold the jar's SHA1
the jar's .asc the POM's signature|cp dist/$maven/pluvenor-loader-1.0.0.pom.asc dist/$jar.asc; relist $jar.asc|$jar: its OpenPGP signature \(\.asc\) does not verify
an .asc of a file SHA256SUMS does not list|cp dist/$jar.asc dist/$maven/extra.asc; relist $maven/extra.asc|SHA256SUMS.signed lists $maven/extra.asc, which SHA256SUMS does not
ROWS
  for file in "${maven_list[@]}"; do
    echo "a changed byte in $file|flip_last $file|$file: its OpenPGP signature \(\.asc\) does not verify"
    echo "$file.asc missing|rm dist/$file.asc|$file.asc: missing"
    echo "$file.asc missing and unlisted|rm dist/$file.asc; unlist $file.asc|$file: no OpenPGP signature"
  done
)
while IFS='|' read -r what breaking pattern; do
  fresh signed
  eval "$breaking"
  if check; then die "check-dist.sh passes a signed dist with $what"; fi
  grep -Eq "^FAIL  ($pattern)" check.log || { cat check.log; die "$what: no FAIL line matches '$pattern'"; }
done <<<"$refusals"

# A replacement that fails, at each position: each file signing changes,
# made one that cannot be replaced in turn (a mv that refuses the move onto
# it, as for a file the system will not let go), from dist/ as built and
# from dist/ signed before. dist/ must be as it was, every file and folder,
# and sign.sh must name the file.
mkdir shim
cat >shim/mv <<SHIM
#!/usr/bin/env bash
if [[ \${!#} == "\$SIGN_FAILS_ON" && ! -e \$SIGN_FAILED ]]; then
  : >"\$SIGN_FAILED"
  echo "mv: cannot move to '\${!#}': Operation not permitted" >&2
  exit 1
fi
exec $(command -v mv) "\$@"
SHIM
chmod +x shim/mv
for start in pristine signed; do
  fresh "$start"
  sign_all >/dev/null || { cat sign.log; die "sign.sh fails on dist/ $start"; }
  mapfile -t changed < <(diff <(cd "$start" && find . -type f -exec sha256sum {} + | LC_ALL=C sort -k 2) \
    <(cd dist && find . -type f -exec sha256sum {} + | LC_ALL=C sort -k 2) | sed -n 's|^> [0-9a-f]*  \./||p')
  ((${#changed[@]} >= 8)) || die "signing dist/ $start changes only ${changed[*]}"
  for path in "${changed[@]}"; do
    fresh "$start"
    before=$(listing dist)
    rm -f failed
    if SIGN_FAILS_ON=$work/dist/$path SIGN_FAILED=$work/failed PATH=$work/shim:$PATH sign_all; then
      die "sign.sh succeeds though $path cannot be replaced"
    fi
    [[ -e failed ]] || die "sign.sh never replaced $path"
    grep -qx "sign.sh: replacing $work/dist/$path failed; no file was changed" sign.log ||
      { cat sign.log; die "sign.sh does not say that replacing $path failed and nothing changed"; }
    [[ $(listing dist) == "$before" ]] ||
      { diff <(echo "$before") <(listing dist); die "a failed replacement of $path (from dist/ $start) changed dist/"; }
  done
done

# Arguments. Each refused row: the arguments, the line sign.sh must print,
# and a change made to dist/ first; dist/ must be left as it was.
mkdir elsewhere elsewhere/x64
printf 'not the DLL\n' >elsewhere/x64/pluvenor.dll
usage_line="scripts/sign.sh --pkcs12 FILE [--password-file FILE]"
refused=$(
  for option in --pkcs12 --cert --key --password-file --timestamp --dist --gpg-key; do
    echo "$option|sign.sh: $option needs a value|"
    echo "--cert cert.pem $option --key key.pem|sign.sh: $option needs a value|"
  done
  cat <<ROWS
--bogus|sign.sh: unknown option --bogus|
--dist $work/dist|sign.sh: give --pkcs12 FILE, or --cert and --key, or --gpg-key ID|
--cert cert.pem --dist $work/dist|sign.sh: give --pkcs12 FILE, or --cert and --key, or --gpg-key ID|
--gpg-key $gpg_key --dist $work/dist x64/pluvenor.dll|sign.sh: FILE arguments are signed with Authenticode: give --pkcs12 FILE, or --cert and --key|
--gpg-key nobody@pluvenor.invalid --dist $work/dist|sign.sh: gpg has no secret key nobody@pluvenor.invalid \(gpg --list-secret-keys\)|
--cert cert.pem --key key.pem --dist $work/dist x64/nothing.dll|sign.sh: no file x64/nothing.dll|
--cert cert.pem --key key.pem --dist $work/dist x86/pluvenor.dll x64/extra.dll|sign.sh: $work/dist/SHA256SUMS does not list x64/extra.dll: sign what ./build.sh built|cp dist/x64/pluvenor.dll dist/x64/extra.dll
--cert cert.pem --key key.pem --dist $work/dist x64/pluvenor.dll.debug|sign.sh: x64/pluvenor.dll.debug is not one of the files it signs: .*|
--cert cert.pem --key key.pem --dist $work/dist $work/key.pem|sign.sh: $work/key.pem is not in $work/dist: only its files are signed \(--dist DIR\)|
--cert cert.pem --key key.pem --dist $work/dist|sign.sh: $work/dist/$jar: pluvenor/loader/x64/pluvenor.dll is not x64/pluvenor.dll as dist/ holds it: sign a dist as ./build.sh built it|cp dist/x86/pluvenor.dll dist/x64/pluvenor.dll; $source_dir/scripts/write-sums.sh dist
--cert cert.pem --key key.pem --dist $work/dist x64/pluvenor.dll|sign.sh: $jar.asc would no longer match the jar: give --gpg-key ID to sign it again|cp -a signed/. dist/
--pkcs12 no-such.p12 --password-file no-such-file --dist $work/dist|sign.sh: cannot read the password from no-such-file \(--password-file FILE, or - for stdin\)|
ROWS
)
while IFS='|' read -r arguments line change; do
  fresh
  eval "$change"
  before=$(listing dist)
  # shellcheck disable=SC2086
  if run_sign $arguments; then die "sign.sh $arguments succeeds"; fi
  grep -Eqx -- "$line" sign.log || { cat sign.log; die "sign.sh $arguments does not say '$line'"; }
  if [[ $line == *"needs a value"* || $line == *option* || $line == *"give --pkcs12"* || $line == *arguments* ]]; then
    grep -qF "$usage_line" sign.log || { cat sign.log; die "sign.sh $arguments does not give the usage"; }
  fi
  ! grep -q "unbound variable" sign.log || { cat sign.log; die "sign.sh $arguments: bash's own error"; }
  [[ $(listing dist) == "$before" ]] || die "sign.sh $arguments changed dist/"
done <<<"$refused"

# A path as SHA256SUMS names it is the dist's file, wherever sign.sh runs,
# and a jar that holds it follows it.
for where in "$work" "$work/elsewhere"; do
  fresh
  (cd "$where" && run_sign --cert "$work/cert.pem" --key "$work/key.pem" --dist "$work/dist" x64/pluvenor.dll) ||
    { cat sign.log; die "sign.sh x64/pluvenor.dll from $where fails"; }
  [[ $(sed 's/^[0-9a-f]*  //' dist/SHA256SUMS.signed | grep -v "^$jar") == x64/pluvenor.dll ]] ||
    die "sign.sh x64/pluvenor.dll from $where signs $(cat dist/SHA256SUMS.signed)"
  osslsigncode verify -CAfile cert.pem -in dist/x64/pluvenor.dll 2>&1 | grep -q "Signature verification: ok" ||
    die "sign.sh x64/pluvenor.dll from $where leaves dist's unsigned"
  check || { cat check.log; die "check-dist.sh fails on dist/ with x64/pluvenor.dll signed alone"; }
done
echo "the signed release verifies in every file; check-dist refuses each broken one; failures change nothing and leave no work folder"
