#!/usr/bin/env bash
# Builds pluvenor.dll for 32-bit and 64-bit Windows and for Windows on ARM64,
# and the Linux library for development, into dist/, then calls each once on
# the same sample services: the Linux library from Java, the x86 and x64 DLLs
# under Wine.
set -euo pipefail
cd "$(dirname "$0")"

usage() {
  cat <<'HELP'
Usage: ./build.sh [--dlls-only]

Builds dist/, then shows each library at work on sample services
(tools/demo/samples.tsv). Installs what it needs with apt. Full build output
goes to build/logs/. dist/ holds:

  x86/, x64/   pluvenor.dll and the support tool pluvenor-inspect.exe,
               stripped, each with its .debug file
  arm64/       pluvenor.dll for Windows on ARM64, stripped, with its .debug
               file
  maven/       the loader jar (the three DLLs inside), its sources and javadoc
               jars and POM, with maven-metadata.xml and every checksum
               Maven uses: a Maven repository
  linux/       the Linux library, its stand-in registry and the stand-in's
               Java class, for development
  SHA256SUMS   the SHA-256 of every file above

  --dlls-only   only the three DLLs, without tests, GoogleTest or the demo
                (scripts/build-dlls.sh)
  -h, --help    this text
HELP
}
case ${1:-} in
  -h|--help) usage; exit 0 ;;
  --dlls-only) exec scripts/build-dlls.sh ;;
  "") ;;
  *) usage >&2; exit 2 ;;
esac

# One build of this checkout at a time; any failing step or demo fails it.
source scripts/checkout-lock.sh
checkout_lock_take
scripts/install-deps.sh linux windows windows-arm64
# Said first: the files of a tree that names no commit are no release.
if [[ $(cmake -DSOURCE_DIR="$PWD" -P cmake/SourceCommit.cmake 2>&1) == unknown ]]; then
  echo "./build.sh: $PWD is neither a git checkout of its own nor a git archive of a commit:"
  echo "  its files will name commit 'unknown', and scripts/check-dist.sh refuses them"
fi
source scripts/wine-session.sh

echo "Building (full output in build/logs/):"
# The x64 tree's loader jar takes the x86 and ARM64 DLLs: they come first.
for preset in default mingw-x86 mingw-arm64 mingw-x64; do
  scripts/build-tree.sh "$preset"
done
rm -rf dist
for preset in default mingw-x86 mingw-arm64 mingw-x64; do
  cmake --install "build/$preset" --prefix dist >>"build/logs/$preset.log"
done
scripts/write-sums.sh dist

export_of() {
  case $1 in
    *.dll) objdump -p "$1" 2>/dev/null | sed -n 's/^\t\[ *[0-9]*\] \(Java_.*\)$/\1/p' ;;
    *) nm -D --defined-only "$1" | awk '$3 ~ /^Java_/ {print $3}' ;;
  esac
}
echo
echo "Built:"
for file in dist/x86/pluvenor.dll dist/x64/pluvenor.dll dist/arm64/pluvenor.dll dist/linux/libpluvenor.so; do
  format=$(file -b "$file" | cut -d, -f1-2)
  printf '  %-27s %6d bytes  %s\n' "$file" "$(stat -c %s "$file")" "$format"
done
echo "  one export each: $(export_of dist/x64/pluvenor.dll)"
echo "  debug files beside the DLLs; checksums in dist/SHA256SUMS"

# Relative for Java: its file names pass through the locale's charset.
samples=tools/demo/samples.tsv
echo
echo "== dist/linux/libpluvenor.so, called from Java (stand-in registry) =="
java -Xcheck:jni -Djava.library.path=dist/linux \
  -cp "build/default/java/pluvenor_demo.jar:build/default/java/w32locate.jar:build/default/java/xubl_exception.jar:dist/linux/standin_registry.jar" \
  pluvenor.demo.SampleRun "$samples"

wine_session_start
for arch in x64 x86; do
  echo
  echo "== dist/$arch/pluvenor.dll under Wine (Wine's registry) =="
  # The demo host loads the DLL beside it: the very file now in dist.
  cmp "build/mingw-$arch/bin/pluvenor.dll" "dist/$arch/pluvenor.dll"
  # The support engineer's tool from dist/, calling the DLL beside it there.
  # The demo takes wide arguments, so these may hold any character.
  inspect=$(_wine_env winepath -w "$(pwd)/dist/$arch/pluvenor-inspect.exe")
  samples_path=$(_wine_env winepath -w "$(pwd)/$samples")
  (cd "build/mingw-$arch/bin" && ../../../cmake/wine-run.sh ./pluvenor_dll_demo.exe "$samples_path" --inspect "$inspect")
done
echo
echo "dist/ holds: $(cd dist && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')"
scripts/print-elapsed.sh ./build.sh "$SECONDS"
