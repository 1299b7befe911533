#!/usr/bin/env bash
# The include rules refuse each kind of forbidden include, in the library and
# in the tools, naming the real file and line, and pass the sources as they are.
#   tests/check_include_rules.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

check() {
  cmake "-DSOURCE_DIR=$scratch" -P "$source_dir/cmake/CheckIncludes.cmake" 2>&1
}

copy() {
  rm -rf "$scratch/src" "$scratch/tools" "$scratch/jni_host" "$scratch/test_support"
  for folder in src tools jni_host test_support; do
    cp -r "$source_dir/$folder" "$scratch/$folder"
  done
}
copy
if ! output=$(check); then
  echo "the sources as they are fail the include rules:"
  echo "$output"
  exit 1
fi

# file (from the repository) | lines added after its first line | what the error must say
cases=(
  'src/home/home_derivation.cpp|#define RECORDS "records/service_records.h"\n#include RECORDS|home_derivation.cpp:3: error: an #include must name its header literally'
  'src/home/home_derivation.cpp|#include "records/service_records.h"|home_derivation.cpp:2: error: "records/service_records.h" belongs to layer records, which layer home may not use'
  'src/services/service_walk.cpp|#include <jni.h>|service_walk.cpp:2: error: <jni.h> is not for layer services: this layer builds on the C++ standard library alone'
  'src/native/w32_locate_sid_home.cpp|#include "services/registry_key.h"|w32_locate_sid_home.cpp:2: error: "services/registry_key.h" is private to layer services'
  'src/records/service_records.cpp|#include "../home/home_derivation.h"|service_records.cpp:2: error: "../home/home_derivation.h" is a relative path'
  'tools/inspect/inspect_services.cpp|#include "services/service_walk.h"|inspect_services.cpp:2: error: "services/service_walk.h" is private to layer services'
  'tools/inspect/inspect_report.cpp|#include "platform/standin/winreg_standin.h"|inspect_report.cpp:2: error: "platform/standin/winreg_standin.h" belongs to layer standin, which tools/inspect may not use'
  'tools/inspect/inspect_call.cpp|#include "services_fixture.h"|inspect_call.cpp:2: error: "services_fixture.h" is in neither tools/inspect nor the hosts it names'
  'tools/demo/dll_demo.cpp|#include "../inspect/inspect_text.h"|dll_demo.cpp:2: error: "../inspect/inspect_text.h" is a relative path'
)
failed=0
for case in "${cases[@]}"; do
  IFS='|' read -r file added expected <<<"$case"
  copy
  sed -i "1a $added" "$scratch/$file"
  if output=$(check); then
    echo "not refused: $added in $file"
    failed=1
  elif ! grep -qF "$file" <<<"$output" || ! grep -qF "$expected" <<<"$output"; then
    echo "refused without naming $file and '$expected':"
    echo "$output"
    failed=1
  fi
done
exit $failed
