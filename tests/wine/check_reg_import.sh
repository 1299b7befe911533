#!/usr/bin/env bash
# scripts/inspect-reg.sh on customer exports, in a scratch prefix of its own.
# For each form regedit writes (REGEDIT4 and version 5.00, UTF-16LE with its
# BOM and UTF-8) both tools see the export's services with their values as
# written; every key the export names outside them stays as it was, and so do
# Wine's own services it would change or delete; afterwards the imported keys
# are gone and the rest of the Services subtree is as before. Also stopped by
# Ctrl-C while the tools run, and killed (the next session removes the keys,
# saying what they are); and an export it cannot read is refused, saying why.
#
#   check_reg_import.sh SOURCE_DIR X64_TREE X86_TREE
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
export PLUVENOR_WINEPREFIX=$work/prefix
cleanup() {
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

# The export, in the form its header and encoding name.
write_export() {
  python3 - "$1" "$2" "$3" <<'PYTHON'
import sys
path, header, encoding = sys.argv[1:]
expand = "e:\\qmx\\éxpand\\bin\\q.exe"
if header == "REGEDIT4":
    data = expand.encode("cp1252") + b"\0"
    header_line = "REGEDIT4"
else:
    data = (expand + "\0").encode("utf-16-le")
    header_line = "Windows Registry Editor Version 5.00"
hex_bytes = ",".join(f"{b:02x}" for b in data)
cut = hex_bytes.index(",", len(hex_bytes) // 2) + 1
text = f"""{header_line}

[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\VelmorServiceŁódź]
"ImagePath"="c:\\\\łódź\\\\bin\\\\x.exe"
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

# Both tools' JSON, parsed strictly, shows exactly the two services as written.
check_json() {
  python3 - "$1" <<'PYTHON'
import json, sys
def no_duplicates(pairs):
    keys = [k for k, _ in pairs]
    if len(keys) != len(set(keys)):
        raise ValueError(f"duplicate keys in {keys}")
    return dict(pairs)
both = json.load(open(sys.argv[1], encoding="utf-8"), object_pairs_hook=no_duplicates)
expected = {
    "VelmorServiceŁódź": ("REG_SZ", "c:\\łódź\\bin\\x.exe", "Łódź"),
    "VelmorQMXServiceExpand": ("REG_EXPAND_SZ", "e:\\qmx\\éxpand\\bin\\q.exe", "Expand"),
}
problems = []
for arch, bits in (("x64", 64), ("x86", 32)):
    doc = both[arch]
    if doc["processBits"] != bits:
        problems.append(f"{arch}: a {doc['processBits']}-bit tool")
    seen = {s["name"]: (s["valueTypeName"], s["imagePath"], s["sid"]) for s in doc["subkeys"]}
    if seen != expected:
        problems.append(f"{arch}: subkeys {seen}")
    if doc["result"]["kind"] != "array" or sorted(doc["result"]["strings"][0::2]) != ["Expand", "Łódź"]:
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
# header | encoding
forms="Windows Registry Editor Version 5.00|utf-16
Windows Registry Editor Version 5.00|utf-8-sig
REGEDIT4|utf-8
REGEDIT4|utf-16"
while IFS='|' read -r header encoding; do
  case="$header, $encoding"
  write_export "$work/export.reg" "$header" "$encoding"
  code=0
  "${inspect_reg[@]}" "$work/export.reg" --json >"$work/out.json" 2>"$work/err" || code=$?
  ((code == 0)) || fail "$case: exit code $code: $(cat "$work/err")"
  problems=$(check_json "$work/out.json" 2>&1) || fail "$case: $problems"
  for reason in "${reasons[@]}"; do
    grep -qF "Left out, $reason" "$work/err" || fail "$case: it does not say: Left out, $reason"
  done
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
  kill "$watchdog" 2>/dev/null || true
  return $code
}
write_export "$work/export.reg" "Windows Registry Editor Version 5.00" utf-16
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

# Exports it refuses: exit code 3 and the reason.
printf 'not a registry export\r\n' >"$work/plain.reg"
printf 'REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\VelmorServiceCaf\xe9]\r\n' >"$work/ansi.reg"
printf 'REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\PluvenorRegTest]\r\n"x"="y"\r\n' >"$work/none.reg"
# file | what the message says
refused="plain.reg|does not start with \"REGEDIT4\"
ansi.reg|neither UTF-16LE with a byte order mark nor UTF-8
none.reg|no service key below HKEY_LOCAL_MACHINE"
while IFS='|' read -r file text; do
  code=0
  "${inspect_reg[@]}" "$work/$file" >/dev/null 2>"$work/err" || code=$?
  if ((code != 3)) || ! grep -qF -- "$text" "$work/err"; then
    fail "$file: exit code $code (not 3) or no \"$text\" in: $(cat "$work/err")"
  else
    echo "ok: $file refused: $(grep -F -- "$text" "$work/err")"
  fi
done <<<"$refused"
check_left_as_before "refused exports"
exit $status
