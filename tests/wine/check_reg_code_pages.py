#!/usr/bin/env python3
"""The export reader's code pages against Windows' own decoding under Wine:
every single byte and every pair after a lead byte, of every code page it
reads, decodes to what MultiByteToWideChar gives with MB_ERR_INVALID_CHARS,
or is refused where that refuses it; and all defined ones in one text, so
the fast path agrees with the byte-by-byte one.

  check_reg_code_pages.py SOURCE_DIR CODE_PAGE_BYTES_EXE
"""

import runpy
import subprocess
import sys
import types

source_dir, program = sys.argv[1:]
# The reader's own code, run as a module (its name has a hyphen, so no import
# reaches it), without writing bytecode beside it.
reader = types.SimpleNamespace(**runpy.run_path(f"{source_dir}/scripts/services-from-reg.py", run_name="reader"))
numbers = [n for n in reader.CODE_PAGES if n != 65001]
windows = subprocess.run([f"{source_dir}/cmake/wine-run.sh", program] + [str(n) for n in numbers],
                         check=True, capture_output=True, text=True).stdout

problems = []
checked = {}
together = {}
for line in windows.splitlines():
    fields = line.split()
    number, raw = int(fields[0]), bytes.fromhex(fields[1])
    expected = None if fields[2:] == ["-"] else "".join(chr(int(unit, 16)) for unit in fields[2:])
    code_page = checked.get(number) or checked.setdefault(number, reader.CodePage(number))
    try:
        got = code_page.decode(raw)
    except reader.Undefined:
        got = None
    if got != expected:
        problems.append(f"code page {number}, {raw.hex()}: Windows gives {expected!r}, the reader {got!r}")
    if expected is not None:
        raws, texts = together.setdefault(number, ([], []))
        raws.append(raw + b"|")
        texts.append(expected + "|")
for number, (raws, texts) in together.items():
    if checked[number].decode(b"".join(raws)) != "".join(texts):
        problems.append(f"code page {number}: its defined bytes in one text decode otherwise than one by one")
missing = set(numbers) - set(checked)
if missing:
    problems.append(f"Windows printed nothing for {sorted(missing)}")
print("\n".join(problems[:40]) or f"ok: {len(windows.splitlines())} bytes and pairs of {len(checked)} code pages")
sys.exit(1 if problems else 0)
