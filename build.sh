#!/usr/bin/env bash
# Builds pluvenor.dll for 32-bit and 64-bit Windows and the Linux library for
# development, then calls each once: the Linux one from Java, the 32-bit DLL
# under Wine against sample services in a scratch prefix.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
source scripts/wine-session.sh

jobs=$(nproc)
for preset in default mingw-x86 mingw-x64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

rm -rf dist
mkdir -p dist/x86 dist/x64 dist/linux
# The DLLs come stripped from the build, each with its debug file beside it.
cp build/mingw-x86/bin/pluvenor.dll build/mingw-x86/bin/pluvenor.dll.debug dist/x86/
cp build/mingw-x64/bin/pluvenor.dll build/mingw-x64/bin/pluvenor.dll.debug dist/x64/
cp build/default/lib/libpluvenor.so build/default/lib/libregistry_standin.so dist/linux/
(cd dist && find . -type f ! -name SHA256SUMS | sort | sed 's|^\./||' | xargs sha256sum >SHA256SUMS)
echo
file dist/x86/pluvenor.dll dist/x64/pluvenor.dll dist/linux/libpluvenor.so
ls -l dist/x86/pluvenor.dll dist/x64/pluvenor.dll

echo
echo "== Linux library, called from Java (stand-in registry) =="
build=build/default
java -Xcheck:jni -Djava.library.path="$build/lib" \
  -cp "$build/java/pluvenor_demo.jar:$build/java/w32locate.jar:$build/java/xubl_exception.jar:$build/java/standin_registry.jar" \
  pluvenor.demo.SampleRun

echo
echo "== dist/x86/pluvenor.dll under Wine (Wine's registry) =="
# The demo loads the DLL that sits beside it, the very file now in dist/x86.
cmp build/mingw-x86/bin/pluvenor.dll dist/x86/pluvenor.dll
(cd build/mingw-x86/bin && ../../../cmake/wine-run.sh ./pluvenor_dll_demo.exe)
