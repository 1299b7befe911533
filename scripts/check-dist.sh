#!/usr/bin/env bash
# Checks dist/ before it ships, as built by ./build.sh and, once signed,
# by scripts/sign.sh: every file against its checksum (SHA256SUMS, and
# SHA256SUMS.signed for the signed files), each DLL as the tests check the
# built one (format, single export, imports from the allow-list, hardening
# flags, debug information split off), the inspect tools' hardening flags,
# every version resource (the project's version, the file's own name, and
# this checkout's commit where the resource names one), and, after signing,
# each signature. Prints one line per check; exits 1 if any failed.
#
#   scripts/check-dist.sh [--ca-file CERT.pem] [DIST]
#
# --ca-file verifies the signatures against that certificate (a self-signed
# test certificate) instead of the system's CAs.
set -euo pipefail
ca_file=""
dist=""
while (($#)); do
  case $1 in
    --ca-file) ca_file=$(realpath "$2"); shift 2 ;;
    -h | --help) sed -n '2,/^$/p' "$0" | sed '/^$/d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "check-dist.sh: unknown option $1" >&2; exit 2 ;;
    *) dist=$1; shift ;;
  esac
done
root=$(cd "$(dirname "$0")/.." && pwd)
dist=$(cd "${dist:-$root/dist}" && pwd)
[[ -f $dist/SHA256SUMS ]] || { echo "check-dist.sh: no $dist/SHA256SUMS: run ./build.sh first" >&2; exit 2; }

failed=0
pass() { echo "ok    $*"; }
fail() { echo "FAIL  $*"; failed=1; }

# Checksums: the signed files by SHA256SUMS.signed, every other file by
# SHA256SUMS, and no file that neither lists.
cd "$dist"
signed=()
if [[ -f SHA256SUMS.signed ]]; then
  mapfile -t signed < <(sed 's/^[0-9a-f]*  //' SHA256SUMS.signed)
fi
check_sums() {
  local list=$1 output
  if output=$(sha256sum -c - 2>&1); then
    pass "checksums of $list"
  else
    fail "checksums of $list: $(sed -n 's/: FAILED.*//p' <<<"$output" | tr '\n' ' ')differ"
  fi
}
check_sums SHA256SUMS < <(awk -v signed="$(printf '%s\n' "${signed[@]}")" '
  BEGIN { n = split(signed, names, "\n"); for (i = 1; i <= n; i++) skip[names[i]] = 1 }
  !(substr($0, 67) in skip)' SHA256SUMS)
((${#signed[@]} == 0)) || check_sums SHA256SUMS.signed <SHA256SUMS.signed
unlisted=$(comm -23 <(find . -type f ! -name 'SHA256SUMS*' | sed 's|^\./||' | LC_ALL=C sort) \
  <(cat SHA256SUMS SHA256SUMS.signed 2>/dev/null | cut -c67- | LC_ALL=C sort -u))
[[ -z $unlisted ]] && pass "every file is listed" || fail "files no checksum lists: $(echo $unlisted)"

version=$(sed -n 's/^project(pluvenor VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
commit=$(cmake -DSOURCE_DIR="$root" -P "$root/cmake/SourceCommit.cmake" 2>&1)
# The strings of a version resource, as "Key=Value" lines.
resource_strings() {
  strings -el "$1" | sed -n '/^StringFileInfo$/,/^VarFileInfo$/p' | sed '1,2d;$d' | paste -d= - -
}
for arch in x86 x64; do
  [[ $arch == x86 ]] && format=pei-i386 triplet=i686-w64-mingw32 || format=pei-x86-64 triplet=x86_64-w64-mingw32
  if output=$(cmake "-DOBJDUMP=$triplet-objdump" "-DNM=$triplet-nm" "-DDLL=$dist/$arch/pluvenor.dll" \
      "-DFORMAT=$format" -P "$root/tests/wine/CheckDll.cmake" 2>&1); then
    pass "$arch/pluvenor.dll: $format, one export, imports from the allow-list, hardening flags, debug file"
  else
    fail "$arch/pluvenor.dll: $(tr -s '\n' ' ' <<<"$output")"
  fi
  # DYNAMIC_BASE and NX_COMPAT, and HIGH_ENTROPY_VA on x64.
  [[ $arch == x86 ]] && required=$((0x140)) || required=$((0x160))
  characteristics=$($triplet-objdump -p "$arch/pluvenor-inspect.exe" | awk '$1 == "DllCharacteristics" { print $2 }')
  if (((0x$characteristics & required) == required)); then
    pass "$arch/pluvenor-inspect.exe: DllCharacteristics 0x$characteristics"
  else
    fail "$arch/pluvenor-inspect.exe: DllCharacteristics 0x$characteristics lacks $(printf '0x%x' $((required & ~0x$characteristics)))"
  fi
  for file in pluvenor.dll pluvenor-inspect.exe; do
    fields=$(resource_strings "$arch/$file")
    problems=""
    for key in FileVersion ProductVersion; do
      value=$(sed -n "s/^$key=//p" <<<"$fields")
      [[ $value == "$version"* ]] || problems+=" $key '$value' is not $version;"
    done
    [[ $(sed -n 's/^OriginalFilename=//p' <<<"$fields") == "$file" ]] || problems+=" OriginalFilename is not $file;"
    # ProductVersion names the commit built: this checkout's.
    named=$(sed -n "s/^ProductVersion=$version+//p" <<<"$fields")
    [[ $named == "$commit" ]] || problems+=" built from '${named:-no commit}', this checkout is $commit;"
    if [[ -z $problems ]]; then
      pass "$arch/$file: version resource $version, commit $named"
    else
      fail "$arch/$file: version resource:$problems"
    fi
  done
done

for file in "${signed[@]}"; do
  verify=(osslsigncode verify -in "$file")
  [[ -z $ca_file ]] || verify=(osslsigncode verify -CAfile "$ca_file" -in "$file")
  if output=$("${verify[@]}" 2>&1) && grep -q "Signature verification: ok" <<<"$output"; then
    pass "$file: signature verifies"
  else
    fail "$file: signature does not verify:"
    grep -i 'error\|fail' <<<"$output" | sed 's/^/        /'
  fi
done
exit $failed
