#!/usr/bin/env bash
# This build's x64 DLL signed with Authenticode (osslsigncode, a throwaway
# certificate) and given to fromFile loads in place in the Windows JVM: with
# the build's jar, which holds the unsigned DLL, and with a jar whose DLL is
# signed otherwise; so does the unsigned DLL with that signed jar. A signed
# DLL with one byte of its code changed is refused, and the jar's own DLL
# loaded from a copy; so it is from the signed jar alone. Each time the
# JVM's module is the file the loader names, and the call answers.
#
#   check_signed_in_place.sh JAVA WORK_DIR STANDIN_DLL LOADER_JAR JAR... -- JVM_COMMAND...
#
# JAVA is the JVM's java program: without it the test skips.
set -euo pipefail
java=$1 work=$2 standin=$3 loader_jar=$4
shift 4
jars=()
while [[ $1 != -- ]]; do
  jars+=("$1")
  shift
done
shift
if [[ ! -e $java ]]; then
  echo "no JVM at $java: scripts/install-deps.sh windows-jvm linux-jvm unpacks it"
  exit 0
fi
rm -rf "$work"
mkdir -p "$work"
cd "$work"

for signer in file jar; do
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$signer-key.pem" -out "$signer-cert.pem" -days 2 \
    -subj "/CN=pluvenor $signer signer" -addext "extendedKeyUsage=codeSigning" 2>/dev/null
done
entry=pluvenor/loader/x64/pluvenor.dll
python3 -c 'import sys, zipfile; sys.stdout.buffer.write(zipfile.ZipFile(sys.argv[1]).read(sys.argv[2]))' \
  "$loader_jar" "$entry" >unsigned.dll
osslsigncode sign -certs file-cert.pem -key file-key.pem -h sha256 -n pluvenor -in unsigned.dll -out signed.dll >/dev/null
osslsigncode sign -certs jar-cert.pem -key jar-key.pem -h sha256 -n pluvenor -in unsigned.dll -out jar-signed.dll >/dev/null
osslsigncode verify -CAfile file-cert.pem -in signed.dll >verify.log 2>&1 || { cat verify.log; echo "FAIL: signed.dll does not verify"; exit 1; }
cmp -s signed.dll jar-signed.dll && { echo "FAIL: the two signatures are the same bytes"; exit 1; }
# One byte of the code changed, past the headers: no longer this build's.
cp signed.dll tampered.dll
printf '\x90' | dd of=tampered.dll bs=1 seek=1100 conv=notrunc 2>/dev/null
# The jar with its x64 DLL and that DLL's SHA-256 those of jar-signed.dll.
python3 - "$loader_jar" signed.jar "$entry" jar-signed.dll <<'PY'
import hashlib, sys, zipfile
source, target, entry, dll = sys.argv[1:]
signed = open(dll, 'rb').read()
with zipfile.ZipFile(source) as old, zipfile.ZipFile(target, 'w', zipfile.ZIP_DEFLATED) as new:
    for item in old.infolist():
        data = old.read(item)
        if item.filename == entry:
            data = signed
        elif item.filename == entry + '.sha256':
            data = (hashlib.sha256(signed).hexdigest() + '  pluvenor.dll\n').encode()
        new.writestr(item, data)
PY

class_path() {
  local path="Z:$1" jar
  for jar in "${jars[@]}"; do
    path+=";Z:$jar"
  done
  printf '%s' "$path"
}
status=0
# NAME JAR FILE|- in-place|copy
cell() {
  local name=$1 jar=$2 file=$3 expect=$4 given=-
  [[ $file == - ]] || given=Z:$work/$file
  mkdir -p "$name"
  "${launcher[@]}" "-Djava.io.tmpdir=Z:$work/$name" "-Dpluvenor.standin.library=Z:$standin" \
    -cp "$(class_path "$jar")" pluvenor.loadertests.SignedInPlace "$given" "$expect" >"$name.out" 2>&1 || true
  # The JVM's start-up lines under Wine are no news.
  grep -v '^OpenJDK 64-Bit Server VM warning' "$name.out" >"$name.log" || true
  echo "$name: $(cat "$name.log")"
  # The loader may warn of a given file it refused; checked JNI and the JVM may not complain.
  local complaints='WARNING|FATAL ERROR'
  [[ $expect == in-place ]] || complaints='WARNING in native method|FATAL ERROR'
  if ! grep -q '^OK: ' "$name.log" || grep -qE "$complaints" "$name.log"; then
    echo "FAIL: $name"
    status=1
  fi
}
launcher=("$@")
cell SignedFileUnsignedJar "$loader_jar" signed.dll in-place
cell SignedFileSignedJar "$work/signed.jar" signed.dll in-place
cell UnsignedFileSignedJar "$work/signed.jar" unsigned.dll in-place
cell ChangedSignedFileUnsignedJar "$loader_jar" tampered.dll copy
cell SignedJarAlone "$work/signed.jar" - copy
# The copy from the signed jar is its signed DLL, byte for byte.
copy=$(sed -n 's/^OK: loaded \([^;]*\);.*/\1/p' SignedJarAlone.log | tr '\\' / | sed 's/^Z://')
if [[ -z $copy ]] || ! cmp -s "$copy" jar-signed.dll; then
  echo "FAIL: the signed jar's copy $copy is not its signed DLL"
  status=1
fi
exit $status
