#!/usr/bin/env bash
# Installs TREE's dist/ files into a fresh folder, builds a small application
# with Debian's Maven and no network against the loader in its maven/
# repository (checksums required), asking for the version range [1.0,2.0)
# and for the sources and javadoc jars too, and runs it in the Windows JVM:
# the call must answer. Also requires the jar to be Java 8 bytecode with an
# Automatic-Module-Name.
#
#   check_maven_consumer.sh SOURCE_DIR TREE WINDOWS_JAVA_COMMAND...
#
# WINDOWS_JAVA_COMMAND runs java.exe under Wine with its options (checked JNI).
set -euo pipefail
source_dir=$1
tree=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$tree" --prefix "$work/dist" >/dev/null
jar=$(find "$work/dist/maven" -name 'pluvenor-loader-*[0-9].jar')
version=$(basename "$(dirname "$jar")")

unzip -p "$jar" META-INF/MANIFEST.MF | tr -d '\r' | grep -qx 'Automatic-Module-Name: pluvenor.loader' ||
  { echo "FAIL: $jar has no Automatic-Module-Name: pluvenor.loader"; exit 1; }
for class in $(unzip -Z1 "$jar" | grep '\.class$'); do
  major=$(unzip -p "$jar" "$class" | od -An -j6 -N2 -tu1 | awk '{print $1 * 256 + $2}')
  [[ $major == 52 ]] || { echo "FAIL: $class is class file version $major, not 52 (Java 8)"; exit 1; }
done
echo "$(basename "$jar"): Java 8 bytecode, Automatic-Module-Name pluvenor.loader"
# The DLL inside is the one dist/x64 ships, and its recorded SHA-256 is its own.
unzip -p "$jar" pluvenor/loader/x64/pluvenor.dll | cmp - "$work/dist/x64/pluvenor.dll"
for arch in x86 x64 arm64; do
  recorded=$(unzip -p "$jar" "pluvenor/loader/$arch/pluvenor.dll.sha256" | cut -d' ' -f1)
  actual=$(unzip -p "$jar" "pluvenor/loader/$arch/pluvenor.dll" | sha256sum | cut -d' ' -f1)
  [[ $recorded == "$actual" ]] || { echo "FAIL: the jar's $arch DLL is not the one its SHA-256 names"; exit 1; }
done
echo "its x64 DLL is dist/x64/pluvenor.dll; each DLL has the SHA-256 recorded beside it"

cp -r "$source_dir/tests/jvm/loader/maven" "$work/project"
cd "$work/project"
export PLUVENOR_MAVEN_LOCAL=$work/m2 PLUVENOR_MAVEN_DIST=file://$work/dist/maven
# Offline, file: repositories still serve.
if ! mvn -B -Dstyle.color=never -s settings.xml -Daether.offline.protocols=file compile >"$work/mvn.log" 2>&1; then
  cat "$work/mvn.log"
  echo "FAIL: mvn compile"
  exit 1
fi
if grep -E '^\[(WARNING|ERROR)\]' "$work/mvn.log"; then
  echo "FAIL: mvn warned"
  exit 1
fi
resolved=$work/m2/pluvenor/pluvenor-loader/$version/pluvenor-loader-$version.jar
cmp "$jar" "$resolved"
for classifier in sources javadoc; do
  cmp "${jar%.jar}-$classifier.jar" "${resolved%.jar}-$classifier.jar"
done
echo "mvn -o compile resolved pluvenor:pluvenor-loader:[1.0,2.0) to $version from dist/maven, with its sources and javadoc"

output=$("$@" -cp "Z:$work/project/target/classes;Z:$resolved" example.InstallerStep 2>&1) || true
echo "$output"
grep -qE '^the call (answered|raised): ' <<<"$output" && ! grep -qE 'WARNING|FATAL ERROR' <<<"$output"
