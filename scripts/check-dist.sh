#!/usr/bin/env bash
# Checks dist/ before it ships, failing closed on anything it does not
# expect: the checksum lists and every file against them
# (scripts/dist_sums.py), each DLL as the tests check the built one, the
# inspect tools' hardening flags, every version resource, and, after signing,
# each signature. One line per check, exit code 1 if any failed.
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
    --ca-file) ca_file=$(realpath "$2"); shift 2 ;;
    --local-build) local_build=true; shift ;;
    -h | --help) usage; exit 0 ;;
    -*) echo "check-dist.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    *) dist=$1; shift ;;
  esac
done
root=$(cd "$(dirname "$0")/.." && pwd)
dist=$(cd "${dist:-$root/dist}" && pwd)
[[ -f $dist/SHA256SUMS ]] || { echo "check-dist.sh: no $dist/SHA256SUMS: run ./build.sh first" >&2; exit 2; }

failed=0
pass() { echo "ok    $*"; }
fail() { echo "FAIL  $*"; failed=1; }
# A wrapped tool's own words, under the line of the check that ran it.
indented() { sed '/^[[:space:]]*$/d; s/^[[:space:]]*/        /'; }

python3 "$root/scripts/dist_sums.py" "$dist" || failed=1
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
signed=()
[[ ! -f SHA256SUMS.signed ]] || mapfile -t signed < <(sed -n 's/^[0-9a-f]\{64\}  //p' SHA256SUMS.signed)
for arch in x86 x64 arm64; do
  # The files of each folder, and the tools that read its DLL: LLVM's for
  # ARM64 (machine 0xAA64), which GNU binutils here do not know.
  files=(pluvenor.dll pluvenor-inspect.exe)
  case $arch in
    x86) format=pei-i386 tools=(-DOBJDUMP=i686-w64-mingw32-objdump -DNM=i686-w64-mingw32-nm) ;;
    x64) format=pei-x86-64 tools=(-DOBJDUMP=x86_64-w64-mingw32-objdump -DNM=x86_64-w64-mingw32-nm) ;;
    arm64) format=coff-arm64 tools=(-DREADOBJ=llvm-readobj-14 -DDWARFDUMP=llvm-dwarfdump-14) files=(pluvenor.dll) ;;
  esac
  triplet=${tools[0]#-DOBJDUMP=}
  triplet=${triplet%-objdump}
  if [[ ! -f $arch/pluvenor.dll ]]; then
    fail "$arch/pluvenor.dll: missing"
  elif output=$(cmake "${tools[@]}" "-DDLL=$dist/$arch/pluvenor.dll" \
      "-DFORMAT=$format" -P "$root/tests/wine/CheckDll.cmake" 2>&1); then
    pass "$arch/pluvenor.dll: $format, one export, imports from the allow-list, hardening flags, debug file"
  else
    fail "$arch/pluvenor.dll: not as the tests require (tests/wine/CheckDll.cmake):"
    # CMake's message, unwrapped, without its call stack.
    sed -n '/^CMake Error/,/^Call Stack/{/^CMake Error\|^Call Stack/d; p}' <<<"$output" |
      sed 's/^[[:space:]]*//' | paste -sd' ' | indented
  fi
  # DYNAMIC_BASE and NX_COMPAT, and HIGH_ENTROPY_VA on x64: each one.
  [[ $arch == x86 ]] && required=$((0x140)) || required=$((0x160))
  if [[ $arch == arm64 ]]; then
    : # no inspect tool for ARM64
  elif [[ ! -f $arch/pluvenor-inspect.exe ]]; then
    fail "$arch/pluvenor-inspect.exe: missing"
  elif ! characteristics=$($triplet-objdump -p "$arch/pluvenor-inspect.exe" 2>&1 |
      awk '$1 == "DllCharacteristics" { print $2; found = 1 } END { exit !found }'); then
    fail "$arch/pluvenor-inspect.exe: objdump finds no DllCharacteristics"
  elif (((0x$characteristics & required) == required)); then
    pass "$arch/pluvenor-inspect.exe: DllCharacteristics 0x$characteristics"
  else
    fail "$arch/pluvenor-inspect.exe: DllCharacteristics 0x$characteristics lacks $(printf '0x%x' $((required & ~0x$characteristics)))"
  fi
  for file in "${files[@]}"; do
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
  [[ -f $file ]] || continue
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
exit $failed
