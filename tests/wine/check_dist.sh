#!/usr/bin/env bash
# scripts/check-dist.sh on a dist/ laid out as ./build.sh lays it out (both
# Windows trees installed, SHA256SUMS written), its expectations taken from
# plain git, objdump and the PE headers themselves:
# - it passes as built, and after scripts/sign.sh in every mode (all files
#   or some, in dist/ or in --dist DIR), which keeps each file's mode, signs
#   with SHA-256 and lists every signed file in SHA256SUMS.signed;
# - it passes when run through a symbolic link to this checkout;
# - ./build.sh --help and docs/developer.md name every entry at its top;
# - it fails, naming the file and the reason, on a changed byte, a missing
#   file, an extra file, a broken SHA256SUMS line, each hardening bit taken
#   away, another machine type, each field of a version resource changed, a
#   Maven file changed with SHA256SUMS rewritten to match, no dist/maven, and
#   a signed file changed; every bit flip, cut and link of the two lists, of
#   each file and of dist/maven goes through its checks in memory
#   (dist_sums_sweep.py);
# - a folder that is not there, or an option without its value, is one line
#   that names it;
# - it refuses a build of uncommitted changes and one of unknown commit, and
#   accepts both with --local-build: each built for real in a scratch clone
#   of this tree, its working changes committed there; run from a git archive
#   of that commit inside another repository, it takes the commit from the
#   archive's stamp, and from a plain copy there it knows no commit;
# - every line it prints is a check's, or a tool's words indented under one.
#
#   check_dist.sh SOURCE_DIR X86_TREE X64_TREE ARM64_TREE
set -euo pipefail
source_dir=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1
for tree in "$2" "$3" "$4"; do
  cmake --install "$tree" --prefix "$work/dist" >/dev/null
done
"$source_dir/scripts/write-sums.sh" "$work/dist"
pristine=$work/pristine
cp -a "$work/dist" "$pristine"

# This tree's own state, by plain git: the trees were built from it, so a
# change not committed is in their version resources, and refused.
local_build=()
[[ -z $(git -C "$source_dir" status --porcelain --untracked-files=no 2>/dev/null) ]] || local_build=(--local-build)

die() { [[ ! -f $work/check.log ]] || cat "$work/check.log"; echo "FAIL: $*"; exit 1; }
run_check() {
  local checker=$1
  shift
  local status=0
  "$checker" "$@" >"$work/check.log" 2>&1 || status=$?
  # One line per check; a wrapped tool's words only indented under one.
  if grep -qv '^ok    \|^FAIL  \|^        ' "$work/check.log"; then
    die "check-dist.sh prints lines that are neither a check nor indented under one"
  fi
  return $status
}
check() { run_check "$source_dir/scripts/check-dist.sh" "$@" "$work/dist"; }
expect_pass() { check "$@" "${local_build[@]}" || die "check-dist.sh fails on $what"; }
# Fails, with a FAIL line matching the pattern (an extended regex).
expect_fail() {
  local pattern=$1
  shift
  if check "$@" "${local_build[@]}"; then die "check-dist.sh passes $what"; fi
  grep -Eq "^FAIL  ($pattern)" "$work/check.log" || die "$what: no FAIL line matches '$pattern'"
}
restore() { rm -rf "$work/dist" && cp -a "$pristine" "$work/dist"; }

what="dist/ as built"
expect_pass
help=$("$source_dir/scripts/check-dist.sh" --help)
[[ ${help%%$'\n'*} == "Usage: scripts/check-dist.sh"* ]] && ! grep -q '^set \|^#\|^ca_file=' <<<"$help" ||
  { echo "$help"; die "--help prints more than the usage"; }
# ./build.sh --help, one entry a line, and the developers' command table
# name everything at the top of dist/.
build_help=$("$source_dir/build.sh" --help)
build_row=$(grep '^| `./build.sh` |' "$source_dir/docs/developer.md")
for entry in $(cd "$work/dist" && ls); do
  name=$entry
  [[ ! -d $work/dist/$entry ]] || name=$entry/
  grep -qE "^  ([a-z0-9]+/, )*$name[, ]" <<<"$build_help" || die "./build.sh --help does not list $name"
  [[ $build_row == *"\`$name\`"* ]] || die "docs/developer.md's ./build.sh row does not name $name"
done
# The checkout reached through a link is the same checkout.
ln -s "$source_dir" "$work/link"
what="dist/ as built, checked through a link to the checkout"
run_check "$work/link/scripts/check-dist.sh" "${local_build[@]}" "$work/dist" || die "check-dist.sh fails on $what"
# Arguments it cannot use: exit 2, and a first line on stderr that says why.
while IFS='|' read -r arguments said; do
  status=0
  # shellcheck disable=SC2086 # the arguments are words
  "$source_dir/scripts/check-dist.sh" $arguments >"$work/out.log" 2>"$work/err.log" || status=$?
  [[ $status == 2 && ! -s $work/out.log && $(head -1 "$work/err.log") == "check-dist.sh: $said" ]] ||
    { cat "$work/out.log" "$work/err.log"; die "check-dist.sh $arguments: exit $status, not 2 with 'check-dist.sh: $said'"; }
  [[ $said == *needs* ]] || [[ $(wc -l <"$work/err.log") == 1 ]] || die "check-dist.sh $arguments says more than one line"
done <<CASES
$work/nonexistent|$work/nonexistent: no such folder
$work/dist/SHA256SUMS|$work/dist/SHA256SUMS: not a folder
--ca-file|--ca-file needs a file
CASES

# Bit 0 of byte $2 of file $1.
flip() {
  python3 -c 'import sys; f = open(sys.argv[1], "r+b"); f.seek(int(sys.argv[2])); b = f.read(1)[0]
f.seek(int(sys.argv[2])); f.write(bytes([b ^ 1]))' "$1" "$2"
}
for file in x86/pluvenor.dll x64/pluvenor-inspect.exe.debug; do
  what="with a byte of $file changed"
  flip "$work/dist/$file" 1100
  expect_fail "$file: its SHA-256"
  restore
done
what="with x86/pluvenor.dll.debug missing"
rm "$work/dist/x86/pluvenor.dll.debug"
expect_fail "x86/pluvenor.dll.debug: missing"
grep -q "^FAIL  x86/pluvenor.dll: not as the tests require" "$work/check.log" || die "$what: the DLL's check does not fail"
grep -q "^        .*no .*pluvenor.dll.debug beside it" "$work/check.log" || die "$what: CheckDll.cmake's words are not indented under it"
restore
what="with an extra file"
echo extra >"$work/dist/x64/notes.txt"
expect_fail "x64/notes.txt: SHA256SUMS does not list it"
restore
what="with the separator of a SHA256SUMS line broken"
sed -i '2s/  / +/' "$work/dist/SHA256SUMS"
expect_fail "SHA256SUMS: line 2 "
restore

# Each hardening bit the PE header must carry (DllCharacteristics, at 70
# bytes into the optional header), taken away one at a time.
clear_bit() {
  python3 - "$1" "$2" <<'PYTHON'
import struct, sys
path, bit = sys.argv[1], int(sys.argv[2], 0)
data = bytearray(open(path, "rb").read())
field = struct.unpack_from("<I", data, 0x3C)[0] + 24 + 70
value = struct.unpack_from("<H", data, field)[0]
assert value & bit, "%s lacks 0x%x already" % (path, bit)
struct.pack_into("<H", data, field, value & ~bit)
open(path, "wb").write(data)
PYTHON
}
# DYNAMIC_BASE 0x40, NX_COMPAT 0x100, HIGH_ENTROPY_VA 0x20 (x64), NO_SEH 0x400 (the x86 DLL).
while read -r file bits; do
  for bit in $bits; do
    what="with $file lacking DllCharacteristics $bit"
    clear_bit "$work/dist/$file" "$bit"
    "$source_dir/scripts/write-sums.sh" "$work/dist"
    expect_fail "$file: (DllCharacteristics|not as the tests require)"
    grep -q "lacks $bit" "$work/check.log" || die "$what: the missing bit is not named"
    restore
  done
done <<'BITS'
x86/pluvenor.dll 0x40 0x100 0x400
x64/pluvenor.dll 0x20 0x40 0x100
arm64/pluvenor.dll 0x20 0x40 0x100
x86/pluvenor-inspect.exe 0x40 0x100
x64/pluvenor-inspect.exe 0x20 0x40 0x100
BITS

# The machine type of the COFF header (4 bytes after "PE\0\0"), another one's.
while read -r file machine; do
  what="with $file's machine type $machine"
  python3 - "$work/dist/$file" "$machine" <<'PYTHON'
import struct, sys
path, machine = sys.argv[1], int(sys.argv[2], 0)
data = bytearray(open(path, "rb").read())
struct.pack_into("<H", data, struct.unpack_from("<I", data, 0x3C)[0] + 4, machine)
open(path, "wb").write(data)
PYTHON
  "$source_dir/scripts/write-sums.sh" "$work/dist"
  expect_fail "$file: machine type $machine, not"
  restore
done <<'MACHINES'
x64/pluvenor-inspect.exe 0x014c
x86/pluvenor.dll 0x8664
MACHINES

# Each field of a version resource the check reads, another value of the
# same length: the value after the last place the key is written.
version=$(sed -n 's/^project(pluvenor VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
other=$(sed 's/[0-9]$/9/' <<<"$version")
[[ $other != "$version" ]] || other=$(sed 's/[0-9]$/8/' <<<"$version")
while IFS='|' read -r file key old new said; do
  what="with $key $new in $file"
  python3 - "$work/dist/$file" "$key" "$old" "$new" <<'PYTHON'
import sys
path, key, old, new = sys.argv[1:5]
data = open(path, "rb").read()
at = data.index(old.encode("utf-16-le"), data.rindex(key.encode("utf-16-le")))
open(path, "wb").write(data[:at] + new.encode("utf-16-le") + data[at + 2 * len(old):])
PYTHON
  "$source_dir/scripts/write-sums.sh" "$work/dist"
  expect_fail "$file: version resource:.* $said"
  restore
done <<CASES
x64/pluvenor.dll|FileVersion|$version|$other|FileVersion '$other' is not $version;
x86/pluvenor-inspect.exe|ProductVersion|$version|$other|ProductVersion '$other+
x86/pluvenor.dll|OriginalFilename|pluvenor.dll|pluvenor.dlx|OriginalFilename is not pluvenor.dll;
x64/pluvenor-inspect.exe|OriginalFilename|pluvenor-inspect.exe|pluvenor-inspect.exf|OriginalFilename is not pluvenor-inspect.exe;
CASES

# A Maven file changed, SHA256SUMS rewritten to match: its checksums refuse it.
javadoc=$(cd "$work/dist" && find maven -name '*-javadoc.jar')
what="with a byte of $javadoc changed and SHA256SUMS rewritten"
flip "$work/dist/$javadoc" 100
"$source_dir/scripts/write-sums.sh" "$work/dist"
expect_fail "$javadoc\.md5: is not the MD5 of its file"
restore
what="without dist/maven"
rm -r "$work/dist/maven"
"$source_dir/scripts/write-sums.sh" "$work/dist"
expect_fail "maven/: missing"
restore

# Signing, in each mode; then the dist passes again, modes kept, each
# signed file SHA-256-signed and listed by its own digest.
cd "$work"
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 -subj "/CN=pluvenor test signer" \
  -addext "extendedKeyUsage=codeSigning" 2>/dev/null
signables=(x86/pluvenor.dll x64/pluvenor.dll arm64/pluvenor.dll x86/pluvenor-inspect.exe x64/pluvenor-inspect.exe)
chmod 751 dist/x64/pluvenor.dll
chmod 640 dist/x86/pluvenor-inspect.exe
modes_before=$(cd dist && stat -c '%a %n' "${signables[@]}")
sign() { "$source_dir/scripts/sign.sh" --cert "$work/cert.pem" --key "$work/key.pem" "$@" >"$work/sign.log" 2>&1 || { cat "$work/sign.log"; die "sign.sh $*"; }; }
signed_as_listed() {
  local file
  for file in "$@"; do
    grep -qx "$(cd dist && sha256sum "$file")" dist/SHA256SUMS.signed || die "$what: SHA256SUMS.signed does not list $file as it is"
    osslsigncode verify -CAfile cert.pem -in "dist/$file" 2>&1 | grep -q '^Message digest algorithm *: SHA256' ||
      die "$what: $file is not signed with SHA-256"
  done
}
what="dist/ with some files signed (named, in --dist DIR)"
sign --dist dist dist/x64/pluvenor.dll
signed_as_listed x64/pluvenor.dll
expect_pass --ca-file cert.pem
# The one file, and the loader jar that holds it with its checksum files.
[[ -z $(sed 's/^[0-9a-f]*  //' dist/SHA256SUMS.signed | grep -vx 'x64/pluvenor.dll\|maven/.*\.jar\(\.[a-z0-9]*\)\{0,1\}') ]] ||
  die "$what: SHA256SUMS.signed lists more than the one signed file and the jar"
what="dist/ with the other files signed (named, relative to --dist DIR)"
(cd dist && sign --dist . x86/pluvenor.dll arm64/pluvenor.dll x86/pluvenor-inspect.exe x64/pluvenor-inspect.exe)
signed_as_listed "${signables[@]}"
expect_pass --ca-file cert.pem
[[ $(cd dist && stat -c '%a %n' "${signables[@]}") == "$modes_before" ]] || die "signing changed a file's mode"
grep -q "^ok    x64/pluvenor.dll: signature verifies" check.log || die "the signatures were not checked"

# The default dist/ of a tree, all files and then one named.
mkdir -p root/scripts
cp "$source_dir/scripts/sign.sh" "$source_dir/scripts/print-elapsed.sh" "$source_dir/scripts/signed_jar.py" root/scripts/
cp -a "$pristine" root/dist
sign_root() { "root/scripts/sign.sh" --cert cert.pem --key key.pem "$@" >"$work/sign.log" 2>&1 || { cat "$work/sign.log"; die "sign.sh $*"; }; }
sign_root
rm -rf dist && cp -a root/dist dist
what="dist/ signed whole, by default"
signed_as_listed "${signables[@]}"
expect_pass --ca-file cert.pem
sign_root root/dist/x86/pluvenor.dll
rm -rf dist && cp -a root/dist dist
what="dist/ with one file signed again, named in the default dist/"
signed_as_listed "${signables[@]}"
expect_pass --ca-file cert.pem
what="a signed dist/ with a byte of x64/pluvenor.dll changed"
flip dist/x64/pluvenor.dll 1100
expect_fail "x64/pluvenor.dll: its SHA-256 is not the one SHA256SUMS.signed lists"
grep -q "^FAIL  x64/pluvenor.dll: signature does not verify" check.log || die "$what: the signature check passes"
cp root/dist/x64/pluvenor.dll dist/x64/pluvenor.dll

# Every bit flip, through the checksum logic in memory.
python3 "$here/dist_sums_sweep.py" "$source_dir" dist || die "a flipped bit passes the checksum check"

# sign.sh refuses what check-dist could not stand by.
while IFS='|' read -r refused why; do
  if "$source_dir/scripts/sign.sh" --cert cert.pem --key key.pem --dist dist "$refused" >sign.log 2>&1; then
    die "sign.sh signs $refused"
  fi
  grep -q "^sign.sh: $refused $why" sign.log || { cat sign.log; die "sign.sh does not say that $refused $why"; }
done <<CASES
$work/key.pem|is not in $work/dist
dist/x64/pluvenor.dll.debug|is not one of the files it signs
CASES

# Builds no commit rebuilds: a scratch clone of this tree with its changes
# committed, built dirty, then without .git. The check runs from the clone,
# whose checkout the DLL came from.
scratch=$work/scratch
git clone --quiet --no-hardlinks "$source_dir" "$scratch"
git -C "$source_dir" diff HEAD --binary >working.patch
if [[ -s working.patch ]]; then
  git -C "$scratch" apply --index "$work/working.patch"
  git -C "$scratch" -c user.name=pluvenor -c user.email=pluvenor@invalid commit --quiet -m "working tree"
fi
echo "a change not committed" >>"$scratch/README.md"
build_scratch_dll() {
  cmake --preset dll-x64 -S "$scratch" >"$work/scratch.log" 2>&1 &&
    cmake --build "$scratch/build/dll-x64" --target pluvenor -j 4 >>"$work/scratch.log" 2>&1 ||
    { cat "$work/scratch.log"; die "the scratch clone does not build"; }
  cp "$scratch/build/dll-x64/bin/pluvenor.dll" "$scratch/build/dll-x64/bin/pluvenor.dll.debug" "$work/dist/x64/"
  "$source_dir/scripts/write-sums.sh" "$work/dist"
}
scratch_check() { run_check "$scratch/scripts/check-dist.sh" "$@" "$work/dist"; }
restore
(cd "$scratch" && build_scratch_dll)
hash=$(git -C "$scratch" rev-parse HEAD | cut -c1-7)
what="a DLL built from uncommitted changes"
if scratch_check; then die "check-dist.sh passes $what"; fi
grep -q "^FAIL  x64/pluvenor.dll: version resource: built from uncommitted changes to $hash" check.log ||
  die "$what is not refused as such"
scratch_check --local-build || true
grep -q "^ok    x64/pluvenor.dll: version resource $version, commit $hash-dirty (a local build)" check.log ||
  die "--local-build does not accept $what"
git -C "$scratch" checkout --quiet README.md
scratch_check --local-build || true
grep -q "^FAIL  x64/pluvenor.dll: version resource: built from '$hash-dirty', this checkout is $hash;" check.log ||
  die "$what passes in the clean checkout of its commit"

# The commit's own build, checked from a git archive of the commit and from
# a plain copy, each inside another repository, whose commit is neither's.
what="a DLL built from a commit, checked from a git archive of it inside another repository"
restore
(cd "$scratch" && build_scratch_dll)
git init --quiet enclosing
git -C enclosing -c user.name=pluvenor -c user.email=pluvenor@invalid commit --quiet --allow-empty -m enclosing
mkdir enclosing/archive
git -C "$scratch" archive HEAD | tar -x -C enclosing/archive
run_check enclosing/archive/scripts/check-dist.sh "$work/dist" || true
grep -q "^ok    x64/pluvenor.dll: version resource $version, commit $hash$" check.log || die "$what is not accepted"
what="a DLL built from a commit, checked from a copy inside another repository"
mkdir enclosing/copy
tar -C "$scratch" --exclude=./.git --exclude=./build -c . | tar -x -C enclosing/copy
run_check enclosing/copy/scripts/check-dist.sh "$work/dist" || true
grep -q "^FAIL  x64/pluvenor.dll: version resource: built from '$hash', this checkout is unknown;" check.log ||
  die "$what is not refused as one of unknown commit"

what="a DLL built from a tree of unknown commit"
rm -rf "$scratch/.git"
restore
(cd "$scratch" && build_scratch_dll)
grep -q "is neither a git checkout of its own" "$work/scratch.log" ||
  { cat "$work/scratch.log"; die "the build of a tree without .git does not say it has no commit"; }
if scratch_check; then die "check-dist.sh passes $what"; fi
grep -q "^FAIL  x64/pluvenor.dll: version resource: built from a tree whose commit is unknown" check.log ||
  die "$what is not refused as such"
scratch_check --local-build || true
grep -q "^ok    x64/pluvenor.dll: version resource $version, commit unknown (a local build)" check.log ||
  die "--local-build does not accept $what"
echo "check-dist.sh passes dist/ as built and as signed in every mode, and fails each change, naming it"
