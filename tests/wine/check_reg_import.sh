#!/usr/bin/env bash
# scripts/inspect-reg.sh on customer exports, in a scratch prefix of its own.
# For each form regedit writes (version 5.00 in UTF-16LE with its BOM and in
# UTF-8, REGEDIT4 in UTF-16LE and in the ANSI code page named, 1252, 932 and
# 65001) both tools see the export's services with their values as written;
# every key the export names outside them stays as it was, and so do Wine's
# own services it would change or delete; afterwards the imported keys are
# gone and the rest of the Services subtree is as before. Also stopped by
# Ctrl-C while the tools run and while it reads, and killed (the next session
# removes the keys, saying what they are); an export it cannot read is
# refused with its own exit code, saying why; and DLLs given go each to the
# tool of its bitness, the exit code the largest of the tools that ran.
#
#   check_reg_import.sh SOURCE_DIR X64_TREE X86_TREE
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
export PLUVENOR_WINEPREFIX=$work/prefix
writer=""
cleanup() {
  [[ -z $writer ]] || kill -- "-$writer" 2>/dev/null || true
  WINEPREFIX=$PLUVENOR_WINEPREFIX wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/dist"
ln -s "$2/bin" "$work/dist/x64"
ln -s "$3/bin" "$work/dist/x86"
inspect_reg=("$source_dir/scripts/inspect-reg.sh" --dist "$work/dist")
session() (
  source "$source_dir/scripts/wine-session.sh"
  wine_session_start
)
session >/dev/null 2>&1
registry=$PLUVENOR_WINEPREFIX/system.reg
# The Services subtree as Wine saved it, without the times that saving changes.
services_subtree() {
  awk '/^\[/ { inside = index($0, "[System\\\\CurrentControlSet\\\\Services") == 1 }
       inside && !/^#time=/ { sub(/\] [0-9]+$/, "]"); print }' "$registry"
}
services_subtree >"$work/before"

status=0
fail() { echo "FAIL: $*"; status=1; }

# The export, in the form its header and encoding name, its REGEDIT4 text in
# hex form in the code page given (1252 when empty), its first service named
# VelmorServiceNAME with its program in c:\FOLDER\bin.
write_export() {
  python3 - "$@" <<'PYTHON'
import sys
path, header, encoding, code_page, name, folder = sys.argv[1:]
expand = f"e:\\qmx\\{folder}\\bin\\q.exe"
if header == "REGEDIT4":
    data = expand.encode("utf-8" if code_page == "65001" else f"cp{code_page or 1252}") + b"\0"
    header_line = "REGEDIT4"
else:
    data = (expand + "\0").encode("utf-16-le")
    header_line = "Windows Registry Editor Version 5.00"
hex_bytes = ",".join(f"{b:02x}" for b in data)
cut = hex_bytes.index(",", len(hex_bytes) // 2) + 1
text = f"""{header_line}

[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\VelmorService{name}]
"ImagePath"="c:\\\\{folder}\\\\bin\\\\x.exe"
"Gone"=-

[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\VelmorQMXServiceExpand]
"ImagePath"=hex(2):{hex_bytes[:cut]}\\
  {hex_bytes[cut:]}

[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\VelmorQMXServiceExpand\\Parameters]
"Level"=dword:00000001

[HKEY_CURRENT_USER\\Software\\PluvenorRegTest]
"x"="y"

[HKEY_LOCAL_MACHINE\\SOFTWARE\\PluvenorRegTest]
"x"="y"

[-HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Eventlog]

[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Spooler]
"ImagePath"="c:\\\\PluvenorRegTest.exe"

[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services]
"PluvenorRegTest"="x"

"""
text = text.replace("\n", "\r\n")
raw = b"\xff\xfe" + text.encode("utf-16-le") if encoding == "utf-16" else text.encode(encoding)
open(path, "wb").write(raw)
PYTHON
}

# Both tools' JSON, parsed strictly, shows exactly the two services as written:
# VelmorServiceNAME with its program in c:\FOLDER\bin, and the other.
check_json() {
  python3 - "$@" <<'PYTHON'
import json, sys
name, folder = sys.argv[2:]
def no_duplicates(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError(f"duplicate keys in {keys}")
    return dict(pairs)
both = json.load(open(sys.argv[1], encoding="utf-8"), object_pairs_hook=no_duplicates)
expected = {
    "VelmorService" + name: ("REG_SZ", f"c:\\{folder}\\bin\\x.exe", name),
    "VelmorQMXServiceExpand": ("REG_EXPAND_SZ", f"e:\\qmx\\{folder}\\bin\\q.exe", "Expand"),
}
problems = []
for arch, bits in (("x64", 64), ("x86", 32)):
    doc = both[arch]
    if doc["processBits"] != bits:
        problems.append(f"{arch}: a {doc['processBits']}-bit tool")
    seen = {s["name"]: (s["valueTypeName"], s["imagePath"], s["sid"]) for s in doc["subkeys"]}
    if seen != expected:
        problems.append(f"{arch}: subkeys {seen}")
    if doc["result"]["kind"] != "array" or sorted(doc["result"]["strings"][0::2]) != sorted(["Expand", name]):
        problems.append(f"{arch}: Java gets {doc['result']}")
print("\n".join(problems))
sys.exit(1 if problems else 0)
PYTHON
}

# Nothing of the export is left, and the Services subtree is as before.
check_left_as_before() {
  local case=$1
  grep -lF PluvenorRegTest "$registry" "$PLUVENOR_WINEPREFIX/user.reg" >/dev/null &&
    fail "$case: a key or value outside the services reached the registry"
  services_subtree >"$work/after"
  if ! diff -u "$work/before" "$work/after" >"$work/diff"; then
    fail "$case: the Services subtree differs from before the run:"
    head -n 40 "$work/diff"
  fi
}

reasons=("deletions of values: 1" "not below HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services: 2"
  "deletions of keys, which would delete keys of the prefix: 1"
  "services that Wine made, which stay as Wine made them: 1" "values of the Services key itself: 1")
# header | encoding | code page given | the first service's name | its folder |
# what the summary says of how it was read
forms="Windows Registry Editor Version 5.00|utf-16||Łódź|łódź|(Windows Registry Editor Version 5.00, UTF-16LE)
Windows Registry Editor Version 5.00|utf-8-sig||Łódź|łódź|(Windows Registry Editor Version 5.00, UTF-8)
REGEDIT4|utf-8|65001|Łódź|łódź|(REGEDIT4, code page 65001)
REGEDIT4|utf-16||Łódź|Müller|(REGEDIT4, UTF-16LE, its text in hex form in code page 1252)
REGEDIT4|cp1252||Café|Müller|(REGEDIT4, code page 1252)
REGEDIT4|cp932|932|テスト表|表|(REGEDIT4, code page 932)"
while IFS='|' read -r header encoding code_page name folder summary; do
  case="$header, $encoding${code_page:+, --code-page $code_page}"
  write_export "$work/export.reg" "$header" "$encoding" "$code_page" "$name" "$folder"
  code=0
  "${inspect_reg[@]}" ${code_page:+--code-page "$code_page"} "$work/export.reg" --json >"$work/out.json" 2>"$work/err" ||
    code=$?
  ((code == 0)) || fail "$case: exit code $code: $(cat "$work/err")"
  problems=$(check_json "$work/out.json" "$name" "$folder" 2>&1) || fail "$case: $problems"
  for reason in "${reasons[@]}"; do
    grep -qF "Left out, $reason" "$work/err" || fail "$case: it does not say: Left out, $reason"
  done
  grep -qF "Importing 3 keys of 2 services from $work/export.reg $summary" "$work/err" ||
    fail "$case: it does not say: Importing 3 keys of 2 services ... $summary"
  grep -qF "Deleted the imported services' keys again" "$work/err" || fail "$case: it does not say it deleted them"
  grep -qF "Wine did not make" "$work/err" && fail "$case: the prefix's clean-up found keys the run left"
  check_left_as_before "$case"
  echo "ok: $case"
done <<<"$forms"

# Text output, stopped by Ctrl-C while the tools run, as a terminal stops it.
wait_for_line() {
  for _ in $(seq 600); do grep -qF "$1" "$2" && return 0; sleep 0.05; done
  fail "waited in vain for \"$1\" in $2"
  return 1
}
# A run that hangs is killed, and fails the test, rather than stall it.
wait_at_most_a_minute() {
  (sleep 60 && kill -KILL -- "-$1" 2>/dev/null && echo "FAIL: run $1 hung; killed") &
  local watchdog=$! code=0
  wait "$1" || code=$?
  # Its sleep too, which would keep the test's output open for a minute.
  kill -- "-$watchdog" 2>/dev/null || kill "$watchdog" 2>/dev/null || true
  return $code
}
write_export "$work/export.reg" "Windows Registry Editor Version 5.00" utf-16 "" Łódź łódź
set -m
"${inspect_reg[@]}" "$work/export.reg" >"$work/out" 2>"$work/err" &
run=$!
if wait_for_line "Imported;" "$work/err"; then
  kill -INT -- "-$run"
fi
code=0
wait_at_most_a_minute "$run" || code=$?
((code == 130)) || fail "Ctrl-C: exit code $code, not 130"
grep -qF "Deleted the imported services' keys again" "$work/err" || fail "Ctrl-C: it did not delete the keys: $(cat "$work/err")"
check_left_as_before "Ctrl-C"
echo "ok: stopped by Ctrl-C (exit code $code)"

# Killed: the keys stay until the prefix is next used, whose clean-up names them.
"${inspect_reg[@]}" "$work/export.reg" >"$work/out" 2>"$work/err" &
run=$!
if wait_for_line "Imported;" "$work/err"; then
  kill -KILL -- "-$run"
fi
wait "$run" 2>/dev/null || true
set +m
WINEPREFIX=$PLUVENOR_WINEPREFIX wineserver -k 2>/dev/null || true
WINEPREFIX=$PLUVENOR_WINEPREFIX wineserver -w 2>/dev/null || true
grep -qF VelmorQMXServiceExpand "$registry" || fail "kill -9: the killed run left no key to test with"
next=$(LC_ALL=C.UTF-8 session 2>&1)
grep -qF "Removed 2 Services keys that Wine did not make: VelmorQMXServiceExpand, VelmorServiceŁódź" <<<"$next" ||
  fail "kill -9: the next session does not say which keys it removed: $next"
check_left_as_before "kill -9"
echo "ok: killed, and the next session removed the keys: $(grep -F Removed <<<"$next")"

# Exports it refuses and usage errors: the exit code and the reason.
printf 'not a registry export\r\n' >"$work/plain.reg"
printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\VelmorServiceX\xaa]\r\n' >"$work/ansi.reg"
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\PluvenorRegTest]\r\n"x"="y"\r\n' >"$work/none.reg"
mkdir -p "$work/folder.reg"
# arguments, the export's in $work | exit code | what the message says
refused="plain.reg|3|does not start with \"REGEDIT4\"
--code-page 1253 ansi.reg|3|line 3, byte 69: 0xaa is not defined in code page 1253
none.reg|3|no service key below HKEY_LOCAL_MACHINE
missing.reg|3|cannot read
folder.reg|3|cannot read
--code-page 1200 none.reg|64|--code-page 1200: not a code page this reads
none.reg --code-page|64|[--code-page N] EXPORT.reg
none.reg --dll|64|--dll needs a path"
while IFS='|' read -r arguments expected text; do
  read -ra words <<<"$arguments"
  for i in "${!words[@]}"; do [[ ${words[i]} != *.reg ]] || words[i]=$work/${words[i]}; done
  code=0
  "${inspect_reg[@]}" "${words[@]}" >/dev/null 2>"$work/err" || code=$?
  if ((code != expected)) || ! grep -qF -- "$text" "$work/err"; then
    fail "$arguments: exit code $code (not $expected) or no \"$text\" in: $(cat "$work/err")"
  else
    echo "ok: $arguments refused ($code): $(grep -F -- "$text" "$work/err" | head -n 1)"
  fi
done <<<"$refused"

# DLLs given: each goes to the tool of its bitness, only the tools given one
# run, and the exit code is the largest of theirs. The relay raises
# (PLUVENOR_RELAY_CHANGE=raise, exit code 1), the trivial DLL gives null
# without an exception (2), pluvenor.dll answers (0).
write_export "$work/export.reg" "Windows Registry Editor Version 5.00" utf-16 "" Łódź łódź
x64_bin=$2/bin x86_bin=$3/bin
python3 - "$work/arm64.dll" "$work/text.dll" <<'PYTHON'
import struct, sys
header = bytearray(512)
header[:2] = b"MZ"
header[60:64] = struct.pack("<I", 128)
header[128:134] = b"PE\0\0" + struct.pack("<H", 0xAA64)
open(sys.argv[1], "wb").write(bytes(header))
open(sys.argv[2], "w").write("not a DLL\n")
PYTHON
# x64 DLL | x86 DLL | exit code | tools that ran (the JSON's keys) | what stderr says
dlls="$x64_bin/pluvenor.dll||0|x64|running pluvenor-inspect (x64: the bitness
|$x86_bin/pluvenor.dll|0|x86|running pluvenor-inspect (x86: the bitness
$x64_bin/pluvenor_relay.dll|$x86_bin/pluvenor.dll|1|x64 x86|running pluvenor-inspect (x64 x86
$x64_bin/pluvenor.dll|$x86_bin/pluvenor_relay.dll|1|x64 x86|running
$x64_bin/pluvenor_trivial.dll|$x86_bin/pluvenor_relay.dll|2|x64 x86|running
$x64_bin/pluvenor_relay.dll|$x86_bin/pluvenor_trivial.dll|2|x64 x86|running
$work/arm64.dll||2||is an ARM64 DLL; there is no ARM64 pluvenor-inspect
$work/text.dll||2||is not a DLL that an x64 or x86 pluvenor-inspect can load (no PE header)
$work/missing.dll||2||--dll $work/missing.dll: no such file
$x64_bin/pluvenor.dll|$x64_bin/pluvenor_relay.dll|64||two x64 DLLs given"
while IFS='|' read -r x64 x86 expected ran text; do
  given=()
  for dll in $x64 $x86; do given+=(--dll "$dll"); done
  code=0
  PLUVENOR_RELAY_CHANGE=raise "${inspect_reg[@]}" "$work/export.reg" "${given[@]}" --json >"$work/out.json" \
    2>"$work/err" || code=$?
  keys=$(python3 -c 'import json, sys; print(*json.load(open(sys.argv[1])))' "$work/out.json" 2>/dev/null || true)
  case="x64 ${x64:+${x64##*/}}${x64:-none}, x86 ${x86:+${x86##*/}}${x86:-none}"
  if ((code != expected)) || [[ $keys != "$ran" ]] || ! grep -qF -- "$text" "$work/err"; then
    fail "$case: exit code $code (not $expected), tools $keys (not $ran), or no \"$text\" in: $(cat "$work/err")"
  else
    echo "ok: $case: exit code $code from ${ran:-no tool}"
  fi
done <<<"$dlls"
check_left_as_before "DLLs given"

# Ctrl-C while it reads an export that is still being written: exit code
# 130, no traceback, nothing imported.
mkfifo "$work/fifo.reg"
set -m
"${inspect_reg[@]}" "$work/fifo.reg" >"$work/out" 2>"$work/err" &
run=$!
# The writer gives up after a minute, should nothing open the other end.
timeout 60 bash -c 'exec >"$1"
  python3 -c "import sys; sys.stdout.buffer.write(open(sys.argv[1], \"rb\").read() * 200)" "$2"
  touch "$3"
  sleep 60' - "$work/fifo.reg" "$work/export.reg" "$work/written" </dev/null 2>/dev/null &
writer=$!
for _ in $(seq 600); do [[ -e $work/written ]] && break; sleep 0.05; done
[[ -e $work/written ]] || fail "Ctrl-C while reading: the export was never read"
kill -INT -- "-$run" 2>/dev/null || true
code=0
wait_at_most_a_minute "$run" || code=$?
set +m
kill -- "-$writer" 2>/dev/null || true
writer=""
if ((code != 130)) || grep -qF Traceback "$work/err" || ! grep -qF interrupted "$work/err"; then
  fail "Ctrl-C while reading: exit code $code (not 130), or a traceback: $(cat "$work/err")"
else
  echo "ok: stopped by Ctrl-C while reading (exit code $code)"
fi
check_left_as_before "Ctrl-C while reading"
check_left_as_before "refused exports"
exit $status
