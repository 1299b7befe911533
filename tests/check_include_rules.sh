#!/usr/bin/env bash
# The include rules refuse each kind of forbidden include, naming the real
# file and line, and pass the sources as they are.
#   tests/check_include_rules.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

check() {
  cmake "-DSOURCE_DIR=$scratch" -P "$source_dir/cmake/CheckIncludes.cmake" 2>&1
}

cp -r "$source_dir/src" "$scratch/src"
if ! output=$(check); then
  echo "the sources as they are fail the include rules:"
  echo "$output"
  exit 1
fi

# file | lines added after its first line | what the error must say
cases=(
  'home/home_derivation.cpp|#define RECORDS "records/service_records.h"\n#include RECORDS|home_derivation.cpp:3: error: an #include must name its header literally'
  'home/home_derivation.cpp|#include "records/service_records.h"|home_derivation.cpp:2: error: "records/service_records.h" belongs to layer records, which layer home may not use'
  'services/service_walk.cpp|#include <jni.h>|service_walk.cpp:2: error: <jni.h> is not for layer services: this layer builds on the C++ standard library alone'
  'native/w32_locate_sid_home.cpp|#include "services/registry_key.h"|w32_locate_sid_home.cpp:2: error: "services/registry_key.h" is private to layer services'
  'records/service_records.cpp|#include "../home/home_derivation.h"|service_records.cpp:2: error: "../home/home_derivation.h" is a relative path'
)
failed=0
for case in "${cases[@]}"; do
  IFS='|' read -r file added expected <<<"$case"
  rm -rf "$scratch/src"
  cp -r "$source_dir/src" "$scratch/src"
  sed -i "1a $added" "$scratch/src/$file"
  if output=$(check); then
    echo "not refused: $added in src/$file"
    failed=1
  elif ! grep -qF "src/$file" <<<"$output" || ! grep -qF "$expected" <<<"$output"; then
    echo "refused without naming src/$file and '$expected':"
    echo "$output"
    failed=1
  fi
done
exit $failed
