#!/usr/bin/env bash
# Builds the library and calls it once from Java against sample services.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"

build=build/default
java -Xcheck:jni -Djava.library.path="$build/lib" \
  -cp "$build/java/pluvenor_demo.jar:$build/java/w32locate.jar:$build/java/xubl_exception.jar:$build/java/standin_registry.jar" \
  pluvenor.demo.SampleRun
