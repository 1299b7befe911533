#!/usr/bin/env bash
# Checks dist/ before it ships, failing closed on anything it does not
# expect: the checksum lists and every file against them
# (scripts/dist_sums.py), the Maven repository (scripts/dist_maven.py), each
# DLL as the tests check the built one, every program's machine type and
# hardening flags, every version resource, and, after signing, each
# signature, the jars' DLLs and the OpenPGP signatures. One line per check,
# exit code 1 if any failed.
set -euo pipefail

usage() {
  cat <<'HELP'
Usage: scripts/check-dist.sh [--ca-file CERT.pem] [--local-build] [DIST]

Checks DIST (dist/ by default), as ./build.sh built it and scripts/sign.sh
signed it, and prints one line per check, "ok" or "FAIL", with the words of
the tool behind a failure indented under it; exits 1 if any check failed.

  --ca-file CERT.pem  verify the signatures against this certificate (a
                      self-signed test one) instead of the system's CAs
  --local-build       accept files built from uncommitted changes or from a
                      tree of unknown commit: a developer's own build, which
                      no commit rebuilds and which is never a release
  -h, --help          this text
HELP
}
ca_file=""
dist=""
local_build=false
while (($#)); do
  case $1 in
    --ca-file)
      (($# > 1)) || { echo "check-dist.sh: --ca-file needs a file" >&2; usage >&2; exit 2; }
      ca_file=$(realpath "$2"); shift 2 ;;
    --local-build) local_build=true; shift ;;
    -h | --help) usage; exit 0 ;;
    -*) echo "check-dist.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    *) dist=$1; shift ;;
  esac
done
# Physical, as git gives a checkout's top: a link to the checkout is the same one.
root=$(cd -P "$(dirname "$0")/.." && pwd -P)
dist=${dist:-$root/dist}
if [[ ! -d $dist ]]; then
  [[ -e $dist ]] && echo "check-dist.sh: $dist: not a folder" >&2 || echo "check-dist.sh: $dist: no such folder" >&2
  exit 2
fi
dist=$(cd "$dist" && pwd)
[[ -f $dist/SHA256SUMS ]] || { echo "check-dist.sh: no $dist/SHA256SUMS: run ./build.sh first" >&2; exit 2; }

failed=0
pass() { echo "ok    $*"; }
fail() { echo "FAIL  $*"; failed=1; }
# A wrapped tool's own words, under the line of the check that ran it.
indented() { sed '/^[[:space:]]*$/d; s/^[[:space:]]*/        /'; }

python3 "$root/scripts/dist_sums.py" "$dist" || failed=1
python3 "$root/scripts/dist_maven.py" "$dist" || failed=1
cd "$dist"

# The commit this checkout is, as git tells it (or the archive's stamp):
# the first 7 digits of its hash, "-dirty" when a tracked file differs.
checkout_commit() {
  local top hash stamp
  if top=$(git -C "$root" rev-parse --show-toplevel 2>/dev/null) && [[ $(realpath "$top") == "$root" ]] &&
      hash=$(git -C "$root" rev-parse --verify -q HEAD); then
    [[ -z $(git -C "$root" status --porcelain --untracked-files=no) ]] && echo "${hash:0:7}" || echo "${hash:0:7}-dirty"
  elif stamp=$(cat "$root/cmake/archived-commit.txt" 2>/dev/null) && [[ $stamp =~ ^([0-9a-f]{7,})\ [0-9]+$ ]]; then
    echo "${BASH_REMATCH[1]:0:7}"
  else
    echo unknown
  fi
}
version=$(sed -n 's/^project(pluvenor VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
commit=$(checkout_commit)
# The strings of a version resource, as "Key=Value" lines.
resource_strings() {
  strings -el "$1" | sed -n '/^StringFileInfo$/,/^VarFileInfo$/p' | sed '1,2d;$d' | paste -d= - -
}
# What no commit rebuilds, named; empty for a commit's own build.
unreleasable() {
  case $1 in
    unknown) echo "built from a tree whose commit is unknown (neither a checkout nor a git archive)" ;;
    *-dirty) echo "built from uncommitted changes to ${1%-dirty}" ;;
  esac
}
# The machine type in a PE file's COFF header, as 0x and four hex digits;
# fails for a file that is no PE.
pe_machine() {
  local header
  header=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ') && [[ -n $header ]] &&
    [[ $(od -An -tx1 -j"$header" -N4 "$1" | tr -d ' ') == 50450000 ]] &&
    printf '0x%04x' "0x$(od -An -tx2 -j$((header + 4)) -N2 "$1" | tr -d ' ')"
}
# The Windows programs dist/ ships, one row per architecture: its folder,
# the PE machine type, objdump's name of the format and the prefix of the
# binutils that read it, the DllCharacteristics each program must carry
# (DYNAMIC_BASE 0x40 and NX_COMPAT 0x100, and HIGH_ENTROPY_VA 0x20 on 64-bit),
# and the programs.
architectures=(
  "x86 0x014c pei-i386 i686-w64-mingw32 0x140 pluvenor.dll pluvenor-inspect.exe"
  "x64 0x8664 pei-x86-64 x86_64-w64-mingw32 0x160 pluvenor.dll pluvenor-inspect.exe"
  # LLVM's tools read ARM64, which GNU binutils here do not know; no inspect
  # tool is built for it.
  "arm64 0xaa64 coff-arm64 llvm 0x160 pluvenor.dll"
)
# objdump for a row's binutils prefix, and the tools CheckDll.cmake reads
# that row's DLL with.
objdump_of() { [[ $1 == llvm ]] && echo llvm-objdump-14 || echo "$1-objdump"; }
check_dll_tools() {
  if [[ $1 == llvm ]]; then
    echo "-DREADOBJ=llvm-readobj-14 -DDWARFDUMP=llvm-dwarfdump-14"
  else
    echo "-DOBJDUMP=$1-objdump -DNM=$1-nm"
  fi
}
signed=()
[[ ! -f SHA256SUMS.signed ]] || mapfile -t signed < <(sed -n 's/^[0-9a-f]\{64\}  //p' SHA256SUMS.signed)
for row in "${architectures[@]}"; do
  read -r arch machine format triplet required programs <<<"$row"
  for file in $programs; do
    if [[ ! -f $arch/$file ]]; then
      fail "$arch/$file: missing"
      continue
    fi
    actual=$(pe_machine "$arch/$file") || actual="none (no PE header)"
    [[ $actual == "$machine" ]] && pass "$arch/$file: machine type $machine" ||
      fail "$arch/$file: machine type $actual, not $arch's $machine"
    # Each bit of them, not merely one.
    if ! characteristics=$("$(objdump_of "$triplet")" -p "$arch/$file" 2>&1 |
        awk '$1 == "DllCharacteristics" { print $2; found = 1 } END { exit !found }'); then
      fail "$arch/$file: objdump finds no DllCharacteristics"
    elif (((0x$characteristics & required) == required)); then
      pass "$arch/$file: DllCharacteristics 0x$characteristics"
    else
      fail "$arch/$file: DllCharacteristics 0x$characteristics lacks $(printf '0x%x' $((required & ~0x$characteristics)))"
    fi
  done
  if [[ -f $arch/pluvenor.dll ]]; then
    read -ra tools <<<"$(check_dll_tools "$triplet")"
    if output=$(cmake "${tools[@]}" "-DDLL=$dist/$arch/pluvenor.dll" \
        "-DFORMAT=$format" -P "$root/tests/wine/CheckDll.cmake" 2>&1); then
      pass "$arch/pluvenor.dll: $format, one export, imports from the allow-list, hardening flags, debug file"
    else
      fail "$arch/pluvenor.dll: not as the tests require (tests/wine/CheckDll.cmake):"
      # CMake's message, unwrapped, without its call stack.
      sed -n '/^CMake Error/,/^Call Stack/{/^CMake Error\|^Call Stack/d; p}' <<<"$output" |
        sed 's/^[[:space:]]*//' | paste -sd' ' | indented
    fi
  fi
  for file in $programs; do
    [[ -f $arch/$file ]] || continue
    fields=$(resource_strings "$arch/$file")
    problems=""
    for key in FileVersion ProductVersion; do
      value=$(sed -n "s/^$key=//p" <<<"$fields")
      [[ $value == "$version" || ($key == ProductVersion && $value == "$version+"*) ]] ||
        problems+=" $key '$value' is not $version;"
    done
    [[ $(sed -n 's/^OriginalFilename=//p' <<<"$fields") == "$file" ]] || problems+=" OriginalFilename is not $file;"
    # ProductVersion names the commit built: this checkout's, and one that
    # rebuilds these bytes.
    named=$(sed -n "s/^ProductVersion=$version+//p" <<<"$fields")
    [[ $named == "$commit" ]] || problems+=" built from '${named:-no commit}', this checkout is $commit;"
    refusal=$(unreleasable "$named")
    [[ -z $refusal ]] || $local_build || problems+=" $refusal: no commit rebuilds it (--local-build accepts it);"
    if [[ -z $problems ]]; then
      pass "$arch/$file: version resource $version, commit $named${refusal:+ (a local build)}"
    else
      fail "$arch/$file: version resource:$problems"
    fi
  done
done

for file in "${signed[@]}"; do
  [[ -f $file && $file == *.@(dll|exe) ]] || continue
  verify=(osslsigncode verify -in "$file")
  [[ -z $ca_file ]] || verify=(osslsigncode verify -CAfile "$ca_file" -in "$file")
  if output=$("${verify[@]}" 2>&1) && grep -q "Signature verification: ok" <<<"$output"; then
    pass "$file: signature verifies"
  else
    fail "$file: signature does not verify (osslsigncode verify):"
    # osslsigncode's verdicts, without OpenSSL's error stack.
    grep -i 'error\|fail\|mismatch' <<<"$output" | grep -v '^[0-9A-F]\{8,\}:error:' | indented
  fi
done

# The signed release beyond the PE files: each jar's DLLs are dist's own
# (signed ones once those are), and once any Maven file has an OpenPGP
# signature, every one has its .asc, and each verifies with the keys of
# gpg's keyring (GNUPGHOME).
check_signed_release() {
  local path output openpgp=false
  python3 "$root/scripts/signed_jar.py" check "$dist" || failed=1
  mapfile -t maven_files < <(python3 "$root/scripts/signed_jar.py" maven-files "$dist")
  for path in "${signed[@]}" $(find maven -name '*.asc' 2>/dev/null); do
    [[ $path != *.asc ]] || openpgp=true
  done
  $openpgp || return 0
  for path in "${maven_files[@]}"; do
    if [[ ! -f $path.asc ]]; then
      fail "$path: no OpenPGP signature (.asc), though the Maven files are signed"
    elif output=$(gpg --batch --no-tty --status-fd 1 --verify -- "$path.asc" "$path" 2>&1) &&
        grep -q '^\[GNUPG:\] GOODSIG' <<<"$output" && [[ $(head -n 1 "$path.asc") == "-----BEGIN PGP SIGNATURE-----" ]]; then
      pass "$path: its OpenPGP signature (.asc) verifies"
    else
      fail "$path: its OpenPGP signature (.asc) does not verify (gpg --verify):"
      grep -v '^\[GNUPG:\]' <<<"$output" | indented
    fi
  done
}
check_signed_release
exit $failed
